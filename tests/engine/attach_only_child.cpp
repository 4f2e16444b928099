// The smallest client of the capture library that only reads: it attaches to the engine's data
// channel through the process-wide reader and exits, leaving the reader to the static
// destructors. The data reader is the first named kernel object it makes, so everything the
// reader's teardown and its starting threads use must outlive the statics made after it.
// Exit 0 when it attached.
#include "QVNSharedMem.h"

int main() { return GetDataReader()->IsAttached() ? 0 : 1; }
