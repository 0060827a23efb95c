/* An empty shared object: tests place it in a "*.framework" folder and load it. */
int talvor_test_kit_marker(void) {
    return 1;
}
