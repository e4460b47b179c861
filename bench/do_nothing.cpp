// The floor of a run: a static program that starts and ends.
int main() { return 0; }
