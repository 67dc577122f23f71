// scorix-build: the batch compiler. (Being written.)
int main() { return 1; }
