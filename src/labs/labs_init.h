#pragma once
// Registers the embedded resources of the labs library (the map page, the windows' pictures).
// The map object and the windows call it themselves; calling it again does nothing.
void chromalyneLabsInitResources();
