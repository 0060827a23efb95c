/* A stand-in for a library older than the C# binding: it only tells its version. */
__attribute__((visibility("default"))) const char* TalvorIOS_GetLibraryVersion(void) {
    return "0.9.0";
}
