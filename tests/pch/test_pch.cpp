// The source of the object library that owns the test programs' precompiled
// header (see tests/CMakeLists.txt); the header itself is all it compiles.
