// Demo views (filled in by the engine work).
