// lock_key VIEW KEY
//
// Takes read access to HKEY_LOCAL_MACHINE\KEY in one registry view away from
// everyone, as an administrator's restriction might while clipgrant runs,
// and gives the key its old access back once its standard input gives a line
// or ends.
//   VIEW: 32 or 64
// Prints "held" once the key is locked, or "error N" with the Windows error
// code and exits 1 when it cannot be.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Fail(LONG error) {
  std::printf("error %ld\n", error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  REGSAM view = 0;
  if (argc == 3 && std::strcmp(argv[1], "32") == 0) view = KEY_WOW64_32KEY;
  if (argc == 3 && std::strcmp(argv[1], "64") == 0) view = KEY_WOW64_64KEY;
  if (view == 0) {
    std::fputs("usage: lock_key 32|64 KEY\n", stderr);
    return 2;
  }
  HKEY key = nullptr;
  LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[2], 0,
                             READ_CONTROL | WRITE_DAC | view, &key);
  if (error != ERROR_SUCCESS) return Fail(error);

  DWORD size = 0;
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<char> old_access(size);
  error = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, old_access.data(),
                            &size);
  if (error != ERROR_SUCCESS) return Fail(error);

  // Everyone may still change the key's access and delete it, so that the
  // suite can clean up whatever happens; nobody may read it.
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                           &everyone);
  std::vector<char> acl_buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                               GetLengthSid(everyone));
  ACL* acl = reinterpret_cast<ACL*>(acl_buffer.data());
  InitializeAcl(acl, static_cast<DWORD>(acl_buffer.size()), ACL_REVISION);
  AddAccessAllowedAce(acl, ACL_REVISION, READ_CONTROL | WRITE_DAC | DELETE,
                      everyone);
  SECURITY_DESCRIPTOR locked;
  InitializeSecurityDescriptor(&locked, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&locked, TRUE, acl, FALSE);
  error = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &locked);
  FreeSid(everyone);
  if (error != ERROR_SUCCESS) return Fail(error);

  std::puts("held");
  std::fflush(stdout);
  char line[256];
  std::fgets(line, sizeof line, stdin);
  error = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, old_access.data());
  RegCloseKey(key);
  return error == ERROR_SUCCESS ? 0 : Fail(error);
}
