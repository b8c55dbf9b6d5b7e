#pragma once

class QWebEngineProfile;

// The embedded browser's disk profile "Quenlo", whose cookies live in GetCookiesFolder().
// Made on first use, not earlier: the session reset deletes the cookie files at start-up
// before any page exists. One profile for the whole process, freed with the application
// object; every page on it must be gone by then.
QWebEngineProfile *QuenloProfile();
