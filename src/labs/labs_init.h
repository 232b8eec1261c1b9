#pragma once
// Registers the embedded resources of the labs library (the map page). The map object calls
// it itself; calling it again does nothing.
void chromalyneLabsInitResources();
