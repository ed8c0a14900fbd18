/* Prints the title of every visible top-level window of the desktop, one a
   line: check-installed.sh reads the client's main window from it under Wine. */
#include <stdio.h>
#include <windows.h>

static BOOL CALLBACK PrintTitle(HWND window, LPARAM unused)
{
    (void)unused;
    wchar_t title[512];
    if (IsWindowVisible(window) && GetWindowTextW(window, title, 512) > 0) {
        char text[2048];
        WideCharToMultiByte(CP_UTF8, 0, title, -1, text, sizeof text, NULL, NULL);
        printf("%s\n", text);
    }
    return TRUE;
}

int main(void)
{
    EnumWindows(PrintTitle, 0);
    return 0;
}
