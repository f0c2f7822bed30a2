// Start-up (filled in by the display work).
int main() { return 0; }
