/* Always returns 0 and has no other effect or state. */
int veltrane_fixture_unit(void) {
    return 0;
}
