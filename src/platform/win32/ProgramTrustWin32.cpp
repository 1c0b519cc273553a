/*
 * Decides whether the programs under a directory can be changed only by administrators, a question
 * asked only when this process runs elevated. programDirectoryTrust gathers the directory, each
 * ancestor up to the root, everything under the named subdirectory and that subdirectory, then
 * asks whyNotTrusted of each path in that order. whyNotTrusted checks the owner against
 * administrative identities and the access list against groups every user is in. The first path
 * that fails is returned with its reason.
 */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <vector>

#include "platform/ProgramTrust.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32ProcessUser.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

bool elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;  // unknown: be strict
  UniqueHandle owner(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return true;
  return elevation.TokenIsElevated != 0;
}

bool isSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  // A failure to build the well-known SID counts as no match.
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// The administrators, the system, Windows' installer, or the administrator running this.
bool administrativeOwner(PSID sid) {
  if (isSid(sid, WinBuiltinAdministratorsSid) || isSid(sid, WinLocalSystemSid)) return true;
  const std::vector<unsigned char>& self = ownUser();
  // The length check comes first, so EqualSid never compares against fewer cached bytes than the
  // SID holds; an empty cache, left when the token could not be read, never matches.
  if (!self.empty() && GetLengthSid(sid) == self.size() && EqualSid(sid, const_cast<unsigned char*>(self.data())))
    return true;
  // TrustedInstaller owns what Windows itself installs.
  PSID installer = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
    return false;
  const bool same = EqualSid(sid, installer) != FALSE;
  // The converted SID is allocated by the system and must be freed with LocalFree.
  LocalFree(installer);
  return same;
}

// Rights that let someone change what a directory's programs are.
constexpr ACCESS_MASK kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

// Empty when only administrators can change the path, else why not.
std::string whyNotTrusted(const std::wstring& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return "it cannot be examined";
  std::string reason;
  if (owner == nullptr || !administrativeOwner(owner)) {
    reason = "it belongs to another user";
  } else if (dacl == nullptr) {
    // A null DACL grants full access to everyone, unlike an empty one, which grants nothing.
    reason = "anyone may change it";
  } else {
    // The groups every user is in: rights granted to them are rights of every user.
    for (WELL_KNOWN_SID_TYPE type : {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid}) {
      BYTE buffer[SECURITY_MAX_SID_SIZE];
      DWORD size = sizeof buffer;
      if (!CreateWellKnownSid(type, nullptr, buffer, &size)) continue;
      TRUSTEE_W trustee{};
      BuildTrusteeWithSidW(&trustee, buffer);
      ACCESS_MASK rights = 0;
      // Any single change right held by any one of these groups is enough; a group whose rights
      // cannot be read is passed over.
      if (GetEffectiveRightsFromAclW(dacl, &trustee, &rights) == ERROR_SUCCESS && (rights & kChangeRights)) {
        reason = "other users may change it";
        break;
      }
    }
  }
  // owner and dacl point into descriptor, so they are used only before it is freed.
  LocalFree(descriptor);
  return reason;
}

}  // namespace

ProgramTrust programDirectoryTrust(const std::string& directory, std::string_view subdirectory) {
  // What a process of the user runs can do no more than the user could anyway.
  if (!elevated()) return {true, {}, {}};
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::absolute(fs::path(widen(directory)), ec);
  if (ec) return {false, directory, "it cannot be examined"};
  std::vector<fs::path> paths;
  // Example: C:\a\b gives C:\a\b, then C:\a, then C:\; the root check ends the walk, since a
  // root's parent is the root itself.
  for (fs::path p = base; !p.empty(); p = p.parent_path()) {
    paths.push_back(p);
    if (p == p.root_path()) break;
  }
  const fs::path sub = base / fs::path(widen(subdirectory));
  for (auto it = fs::recursive_directory_iterator(sub, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    paths.push_back(it->path());
  // The subdirectory itself is checked after its contents and only if it exists; an error while
  // listing ends the listing with what was gathered so far.
  if (fs::exists(sub, ec)) paths.push_back(sub);
  for (const fs::path& p : paths)
    if (std::string reason = whyNotTrusted(p.wstring()); !reason.empty()) return {false, narrow(p.wstring()), reason};
  return {true, {}, {}};
}

}  // namespace velmora
