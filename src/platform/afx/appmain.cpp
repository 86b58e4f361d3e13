// The process entry of a framework program: the application object was built
// during static initialisation; AfxWinMain runs it.
#include "afxwin.h"

int main() { AfxEndProcess(AfxWinMain()); }
