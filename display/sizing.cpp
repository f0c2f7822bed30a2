// Main window sizing (filled in by the display work).
