/*
 * Masks secrets on their way out and puts them back when a value returns with the mask in place.
 * It works in two forms: on typed setup records, and on the JSON text of configuration values,
 * where SitesOf tells where the secrets sit and At and Records lead to them. Restoring matches
 * records by owner. The members that identify an owner are written twice, in the SecretKind
 * constants and in the lambdas of RestoreSetupSecrets, and have to stay the same in both.
 */
#include "server/local/controller/secret_mask.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "service/config/keys.h"
#include "util/fields/json.h"

namespace quorvel::server::local::controller {
namespace {

using Json = nlohmann::ordered_json;

// The JSON members that name the owner of a secret, per record kind.
struct SecretKind {
  std::string_view secret;
  std::vector<std::string_view> identity;
};

const SecretKind kPermitPassword{"password", {"username", "folder_scope"}};
const SecretKind kMachinePassword{"password", {"username", "ip"}};
const SecretKind kAppSecret{"app_secret", {}};

// Where secrets sit in the value of a configuration key: a member of it (empty: the value
// itself), holding one record or a list of them.
struct SecretSite {
  std::string_view member;
  const SecretKind* kind;
  bool list;
};

// A key not listed here counts as holding no secrets, and both text functions then return its
// values untouched, so a new key with secrets needs an entry.
std::vector<SecretSite> SitesOf(std::string_view key) {
  if (key == config::kRemoteAccessPermitSetting) return {{"", &kPermitPassword, true}};
  if (key == config::kRemoteAccessSetting) return {{"", &kMachinePassword, true}};
  if (key == config::kFeishuInfo) return {{"", &kAppSecret, false}};
  // The setup record carries copies of the LAN lists and the cloud settings.
  if (key == config::kDocfolderSetting)
    return {{"remote_permit_list", &kPermitPassword, true},
            {"remote_access_list", &kMachinePassword, true},
            {"feishu_base_info", &kAppSecret, false}};
  return {};
}

// The part of a value where a site's records are; none when the value has no such member.
Json* At(Json& value, std::string_view member) {
  if (member.empty()) return &value;
  const std::string m(member);
  // Tested first because operator[] on a non-const object would insert a null member.
  if (!value.is_object() || !value.contains(m)) return nullptr;
  return &value[m];
}

// Both records must hold each identity member with equal JSON values; one missing on either side
// means no match. With no identity members, as for kAppSecret, the loop is skipped and two records
// always match.
bool SameOwner(const Json& a, const Json& b, const SecretKind& kind) {
  for (std::string_view member : kind.identity) {
    const std::string m(member);
    if (!a.contains(m) || !b.contains(m) || a[m] != b[m]) return false;
  }
  return true;
}

// The records of a value: the object itself, or the objects of a list.
std::vector<Json*> Records(Json& value, bool list) {
  // The pointers lead into value, so it has to outlive them and its lists must not grow or shrink
  // meanwhile. A value of the other shape, such as an object where a list is expected, gives none.
  std::vector<Json*> out;
  if (!list && value.is_object()) out.push_back(&value);
  if (list && value.is_array())
    for (Json& e : value)
      if (e.is_object()) out.push_back(&e);
  return out;
}

bool IsSecret(const Json& record, const std::string& member) {
  return record.contains(member) && record[member].is_string() && !record[member].get_ref<const std::string&>().empty();
}

template <typename Record, typename Same>
void RestoreFrom(std::vector<Record>& records, const std::vector<Record>& known, Same same) {
  for (Record& r : records) {
    if (r.Password != kSecretMask) continue;
    // Cleared before the search, so a mask without a match ends up empty. Example: a permit known
    // as (ann, /docs) and saved with the mask as (ann, /photos) finds no owner and loses its
    // password.
    r.Password.clear();
    for (const Record& k : known) {
      if (same(r, k)) {
        r.Password = k.Password;
        break;
      }
    }
  }
}

}  // namespace

void MaskSecret(std::string& secret) {
  if (!secret.empty()) secret = kSecretMask;
}

bool HoldsSecrets(std::string_view key) { return !SitesOf(key).empty(); }

void MaskSetupSecrets(config::SetupConfig& setup) {
  setup.RemoteAccessPermitList = MaskPasswords(std::move(setup.RemoteAccessPermitList));
  setup.RemoteAccessList = MaskPasswords(std::move(setup.RemoteAccessList));
  MaskSecret(setup.FeiShuBaseInfo.AppSecret);
}

std::vector<global::RemoteAccessPermit> MaskPasswords(std::vector<global::RemoteAccessPermit> permits) {
  for (auto& permit : permits) MaskSecret(permit.Password);
  return permits;
}

std::vector<global::RemoteAccess> MaskPasswords(std::vector<global::RemoteAccess> machines) {
  for (auto& machine : machines) MaskSecret(machine.Password);
  return machines;
}

void RestoreSetupSecrets(config::SetupConfig& setup, const KnownSecrets& known) {
  RestoreFrom(setup.RemoteAccessPermitList, known.permits, [](const auto& a, const auto& b) {
    return a.Username == b.Username && a.FolderScope == b.FolderScope;
  });
  RestoreFrom(setup.RemoteAccessList, known.machines,
              [](const auto& a, const auto& b) { return a.Ip == b.Ip && a.Username == b.Username; });
  if (setup.FeiShuBaseInfo.AppSecret == kSecretMask) setup.FeiShuBaseInfo.AppSecret = known.app_secret;
}

std::string MaskConfigValue(std::string_view key, const std::string& value) {
  const std::vector<SecretSite> sites = SitesOf(key);
  if (sites.empty()) return value;
  Json j = Json::parse(value, nullptr, false);
  if (j.is_discarded()) return value;
  bool masked = false;
  for (const SecretSite& site : sites) {
    Json* part = At(j, site.member);
    if (part == nullptr) continue;
    const std::string member(site.kind->secret);
    for (Json* record : Records(*part, site.list)) {
      if (!IsSecret(*record, member)) continue;
      (*record)[member] = kSecretMask;
      masked = true;
    }
  }
  // Text in which nothing was masked goes back exactly as stored, not serialized anew.
  return masked ? fields::DumpJson(j) : value;
}

std::string RestoreConfigValue(std::string_view key, const std::string& value, const std::string& stored) {
  const std::vector<SecretSite> sites = SitesOf(key);
  if (sites.empty()) return value;
  Json j = Json::parse(value, nullptr, false);
  if (j.is_discarded()) return value;
  // Stored text that does not parse gives a discarded value; old_part is then null and each mask
  // becomes an empty secret.
  Json old = Json::parse(stored, nullptr, false);
  bool restored = false;
  for (const SecretSite& site : sites) {
    Json* part = At(j, site.member);
    if (part == nullptr) continue;
    Json* old_part = old.is_discarded() ? nullptr : At(old, site.member);
    const std::string member(site.kind->secret);
    for (Json* record : Records(*part, site.list)) {
      if (!record->contains(member) || (*record)[member] != kSecretMask) continue;
      std::string secret;
      if (old_part != nullptr) {
        for (Json* was : Records(*old_part, site.list)) {
          // When the old record lacks the secret, operator[] adds a null member to it; that
          // touches only the local copy, fails the string test, and the search goes on.
          if (SameOwner(*record, *was, *site.kind) && (*was)[member].is_string()) {
            secret = (*was)[member].get<std::string>();
            break;
          }
        }
      }
      (*record)[member] = secret;
      restored = true;
    }
  }
  return restored ? fields::DumpJson(j) : value;
}

}  // namespace quorvel::server::local::controller
