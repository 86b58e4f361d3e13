// The entry of a framework program: the application object was built during
// static initialisation; AfxWinMain runs it.
#include "afxwin.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    AfxEndProcess(AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow));
}
