// Calls allocation functions in the forms the allocation check looks for, so
// that a test can show the check finds them.
#include <cstdlib>
#include <new>

void* ProbeMalloc(std::size_t size) { return std::malloc(size); }
void ProbeFree(void* block) { std::free(block); }
int* ProbeNew() { return new int(1); }
void ProbeDelete(int* object) { delete object; }
