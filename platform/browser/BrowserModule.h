#pragma once

class EngineModules;

// Provides the browser pop-up to the platform's navigateToURL.
void registerBrowserModule(EngineModules& modules);
