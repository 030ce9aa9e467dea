// The object that carries the test programs' precompiled header; every
// test program reuses it (the top-level CMakeLists.txt).
