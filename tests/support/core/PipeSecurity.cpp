/*
 * Opens the pipe as a client just long enough to copy the users out of its access list, and reads
 * this process's user from its token. Both give SIDs as text through SidText, so the results can
 * be compared as strings.
 */
#include "PipeSecurity.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {
std::string SidText(PSID sid)
{
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text))
        return {};
    // The text is allocated by Windows, so it is copied before LocalFree.
    std::string result(text);
    ::LocalFree(text);
    return result;
}
} // namespace

std::vector<std::string> PipeAccessAllowedTo(const QString& pipeName)
{
    std::vector<std::string> users;
    // READ_CONTROL asks for the security descriptor only, not for reading or writing data.
    const HANDLE pipe = ::CreateFileW(reinterpret_cast<LPCWSTR>(pipeName.utf16()), READ_CONTROL, 0, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return users;
    // acl points into descriptor, so only descriptor is freed, after the loop.
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
            &descriptor)
            == ERROR_SUCCESS
        && acl != nullptr) {
        for (DWORD index = 0; index < acl->AceCount; ++index) {
            void* entry = nullptr;
            if (!::GetAce(acl, index, &entry))
                continue;
            const auto* header = static_cast<const ACE_HEADER*>(entry);
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
                users.push_back(SidText(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart));
        }
    }
    ::LocalFree(descriptor);
    ::CloseHandle(pipe);
    return users;
}

std::string CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The first call only reports the size needed; the SID read later points into the buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    std::string sid;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    ::CloseHandle(token);
    return sid;
}
