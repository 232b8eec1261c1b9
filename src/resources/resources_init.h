#pragma once
// Registers the embedded resources of the static resources library; call once before use
// (the program's start-up and every test that needs a resource).
void chromalyneInitResources();
