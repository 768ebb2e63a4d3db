// Credentials in the Secret Service through libsecret: one item per target in
// the default collection, found by our schema's "target" attribute, with the
// blob's bytes as the secret value. The content type is binary, so any bytes
// (UTF-16 blobs with NULs included) come back exactly as they went in.
//
// Every call runs on its own short-lived thread while the caller waits at most
// the call limit: a Secret Service that never answers, a bus that stalls while
// connecting or an unlock prompt nobody sees cannot hold up a take or a command.
// At the deadline the call's GCancellable is cancelled; a call that still has
// not unwound after a short grace is left to finish on its own thread.
//
// The store keeps its own connection to the service, with its encryption
// session open, from one call to the next (neither holds an API key; the
// session holds only the key of its own transport encryption), with no item
// proxies to build and drop. A read is one round trip when the item the last
// read found is still the one (its secret is asked for alongside the search),
// two otherwise. After the service restarts, the kept connection
// may still name the old owner or the old session (whether the proxy follows
// the new owner depends on a main loop running), so a call that fails on a kept
// connection with an error saying it is stale is tried once more on a new one.
#include "keystore/credential_store_linux.h"

// The D-Bus path calls (search for paths, get the secret of a path) are marked
// unstable but have not changed since libsecret 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "keystore/api_key.h"

namespace wisp {
namespace {

constexpr std::chrono::milliseconds kCancelGrace{500};

// What is missing, and what the user can start or create to fix it.
constexpr const char* kNoSecretService =
    "no Secret Service is running; start one, such as gnome-keyring, in the desktop session";
constexpr const char* kLocked = "the keyring is locked";
constexpr const char* kNoDefaultKeyring =
    "the Secret Service has no default keyring; create one in the desktop's keyring manager";
constexpr const char* kNotFound = "no such credential";

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// libsecret keeps secret values in its own wiped memory; we only drop our reference.
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, TableUnref>;

struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema result{};
    result.name = "com.wisp.dictation.Credential";
    result.flags = SECRET_SCHEMA_NONE;
    result.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return result;
  }();
  return &schema;
}

AttributesPtr target_attributes(const std::string& target) {
  return AttributesPtr(
      secret_attributes_build(credential_schema(), "target", target.c_str(), nullptr));
}

// What a call on its worker thread gets besides its own inputs.
struct CallContext {
  GCancellable* cancellable = nullptr;
  std::string timeout_text;  // the failure once the deadline has cancelled the call
  // Set when an error says the connection or its session is stale (the service
  // went away or was replaced); such a call on a kept connection is tried again.
  mutable bool service_failed = false;
};

CredentialRead failed_read(std::string text) {
  CredentialRead read;
  read.kind = CredentialRead::Kind::Failed;
  read.error = std::move(text);
  return read;
}

CredentialChange failed_change(std::string text) { return {false, false, std::move(text)}; }

CredentialRead found_read(ValuePtr value) {
  if (!value) return failed_read("the Secret Service returned the item without its secret");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  CredentialRead read;
  read.kind = CredentialRead::Kind::Found;
  read.blob = Secret(std::string_view(bytes, length));
  return read;
}

// The service's answer to a session it does not know. libsecret strips D-Bus error names from
// the errors it hands on, so the answer is registered with a domain and code of its own (the
// stripping keeps those). Registered before the first call, from the store's constructor.
constexpr gint kNoSessionCode = 1;
GQuark service_error_quark() {
  static gsize quark = 0;
  static const GDBusErrorEntry entries[] = {
      {kNoSessionCode, "org.freedesktop.Secret.Error.NoSession"}};
  g_dbus_error_register_error_domain("wisp-secret-service-error-quark", &quark, entries,
                                     G_N_ELEMENTS(entries));
  return static_cast<GQuark>(quark);
}

// Errors that say the kept connection or its session no longer reach a running service (it
// went away or was replaced): worth one more try on a new connection. Any other answer (a
// refusal, a locked keyring) would only be given again.
bool connection_is_stale(const GError* error) {
  static constexpr GDBusError kStale[] = {
      G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_NO_REPLY,
      G_DBUS_ERROR_DISCONNECTED,    G_DBUS_ERROR_UNKNOWN_OBJECT,    G_DBUS_ERROR_UNKNOWN_METHOD};
  for (GDBusError code : kStale) {
    if (g_error_matches(error, G_DBUS_ERROR, code)) return true;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
      g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
    return true;
  }
  // A session the new service never opened.
  return g_error_matches(error, service_error_quark(), kNoSessionCode);
}

// The system's description of a GError, with the two common cases spelled out.
std::string describe(const CallContext& call, const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return call.timeout_text;
  if (connection_is_stale(error)) call.service_failed = true;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return kNoSecretService;
  }
  ErrorPtr plain(g_error_copy(error));
  g_dbus_error_strip_remote_error(plain.get());
  return plain->message;
}

struct Connection {
  ObjectPtr<SecretService> service;
  std::string error;
  bool kept = false;  // opened by an earlier call
};

// Our own service object, not libsecret's shared one, so that a stale one can
// be replaced. Opened with its session, which every read needs.
Connection open_service(const CallContext& call) {
  GError* raw = nullptr;
  // Asked first on its own so that a missing bus reads differently from a missing service.
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, call.cancellable, &raw));
  if (!bus) {
    ErrorPtr error(raw);
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return {nullptr, call.timeout_text};
    }
    return {nullptr, fmt::format("there is no D-Bus session bus ({}); start Wisp inside a desktop "
                                 "session, where the keyring runs",
                                 error->message)};
  }
  ObjectPtr<SecretService> service(secret_service_open_sync(
      SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, call.cancellable, &raw));
  if (!service) return {nullptr, describe(call, ErrorPtr(raw).get())};
  return {std::move(service), {}};
}

// The connection kept between calls, shared with the calls' threads (a call
// left running past its deadline may outlive the store).
class KeptService {
 public:
  Connection get(const CallContext& call) {
    {
      std::scoped_lock lock(mutex_);
      if (service_) {
        return {ObjectPtr<SecretService>(SECRET_SERVICE(g_object_ref(service_.get()))), {}, true};
      }
    }
    Connection opened = open_service(call);
    if (opened.service) {
      std::scoped_lock lock(mutex_);
      if (!service_) service_.reset(SECRET_SERVICE(g_object_ref(opened.service.get())));
    }
    return opened;
  }

  // Forgets `service` unless another call has already replaced it.
  void forget(SecretService* service) {
    std::scoped_lock lock(mutex_);
    if (service_.get() == service) service_.reset();
    // A restarted service may give the paths to other items.
    last_items_.clear();
  }

  // The D-Bus path of the one item the last read of `target` on `service` found (a name, not a
  // secret). Paths belong to one service: a read still under way on a forgotten connection
  // must not hand its path to the next one.
  std::optional<std::string> last_item(const std::string& target, SecretService* service) {
    std::scoped_lock lock(mutex_);
    const auto found = last_items_.find(target);
    if (found == last_items_.end() || found->second.service != service) return std::nullopt;
    return found->second.path;
  }
  void remember_item(const std::string& target, SecretService* service,
                     std::optional<std::string> path) {
    std::scoped_lock lock(mutex_);
    if (path) {
      last_items_[target] = {service, std::move(*path)};
    } else {
      last_items_.erase(target);
    }
  }

 private:
  std::mutex mutex_;
  ObjectPtr<SecretService> service_;
  struct RememberedItem {
    const SecretService* service = nullptr;  // compared only, never used
    std::string path;
  };
  std::map<std::string, RememberedItem> last_items_;
};

struct CollectionState {
  bool exists = false;
  bool locked = false;
  std::string error;
};

// Only reads the lock state: unlocking would raise a prompt.
CollectionState default_collection_state(SecretService* service, const CallContext& call) {
  GError* raw = nullptr;
  ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.cancellable, &raw));
  if (raw) return {false, false, describe(call, ErrorPtr(raw).get())};
  if (!collection) return {};
  return {true, secret_collection_get_locked(collection.get()) != FALSE, {}};
}

// The items stored under the target, locked ones included. A plain lookup would
// try to unlock a locked item, which means a prompt; a search does not.
struct Search {
  ItemListPtr items;
  std::string error;
};

Search search(SecretService* service, const std::string& target, SecretSearchFlags flags,
              const CallContext& call) {
  const AttributesPtr attributes = target_attributes(target);
  GError* raw = nullptr;
  ItemListPtr items(secret_service_search_sync(
      service, credential_schema(), attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), call.cancellable, &raw));
  if (raw) return {nullptr, describe(call, ErrorPtr(raw).get())};
  return {std::move(items), {}};
}

// Nothing was found: a locked default keyring may be hiding the item.
std::string locked_or_empty(SecretService* service, const CallContext& call) {
  const CollectionState state = default_collection_state(service, call);
  if (!state.error.empty()) return state.error;
  return state.locked ? kLocked : "";
}

// The newest of several unlocked items: their modification times come with their
// proxies, one round trip each. Only a store written by other tools has more than one.
CredentialRead read_newest(SecretService* service, const gchar* const* paths,
                           const CallContext& call) {
  std::vector<ObjectPtr<SecretItem>> items;
  SecretItem* newest = nullptr;
  for (const gchar* const* path = paths; *path != nullptr; ++path) {
    GError* raw = nullptr;
    ObjectPtr<SecretItem> item(secret_item_new_for_dbus_path_sync(
        service, *path, SECRET_ITEM_NONE, call.cancellable, &raw));
    if (!item) return failed_read(describe(call, ErrorPtr(raw).get()));
    if (!newest || secret_item_get_modified(item.get()) > secret_item_get_modified(newest)) {
      newest = item.get();
    }
    items.push_back(std::move(item));
  }
  GError* raw = nullptr;
  if (!secret_item_load_secret_sync(newest, call.cancellable, &raw)) {
    return failed_read(describe(call, ErrorPtr(raw).get()));
  }
  return found_read(ValuePtr(secret_item_get_secret(newest)));
}

struct PathsUnref {
  void operator()(gchar** paths) const { g_strfreev(paths); }
};
using PathsPtr = std::unique_ptr<gchar*, PathsUnref>;

std::size_t count_paths(const PathsPtr& paths) {
  return paths ? g_strv_length(paths.get()) : 0;
}

// The items stored under the target, as D-Bus paths, unlocked and locked apart.
struct PathSearch {
  PathsPtr unlocked;
  PathsPtr locked;
  std::string error;
};

PathSearch search_paths(SecretService* service, const CallContext& call, GHashTable* attributes) {
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  GError* raw = nullptr;
  const bool searched = secret_service_search_for_dbus_paths_sync(
      service, credential_schema(), attributes, call.cancellable, &unlocked, &locked, &raw);
  PathSearch found{PathsPtr(unlocked), PathsPtr(locked), {}};
  if (!searched) found.error = describe(call, ErrorPtr(raw).get());
  return found;
}

// The search and, side by side over the same connection, the secret of the item the last read
// found. When the search lists just that item, its secret has already come: one round trip
// through the bus instead of two, which is most of a key read. Only the search's answer is
// trusted; the secret is used only when the search confirms it.
struct SideBySide {
  int waiting = 2;
  PathSearch found;
  ErrorPtr search_error;
  ValuePtr value;
};

void on_searched(GObject* source, GAsyncResult* result, gpointer data) {
  auto* both = static_cast<SideBySide*>(data);
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  GError* raw = nullptr;
  const bool searched = secret_service_search_for_dbus_paths_finish(
      SECRET_SERVICE(source), result, &unlocked, &locked, &raw);
  both->found.unlocked.reset(unlocked);
  both->found.locked.reset(locked);
  if (!searched) both->search_error.reset(raw);
  --both->waiting;
}

void on_secret(GObject* source, GAsyncResult* result, gpointer data) {
  auto* both = static_cast<SideBySide*>(data);
  GError* raw = nullptr;
  both->value.reset(
      secret_service_get_secret_for_dbus_path_finish(SECRET_SERVICE(source), result, &raw));
  ErrorPtr ignored(raw);  // the item may be gone; the search says what is there
  --both->waiting;
}

PathSearch search_beside_secret(SecretService* service, const CallContext& call,
                                GHashTable* attributes, const std::string& path,
                                ValuePtr& value) {
  SideBySide both;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  secret_service_search_for_dbus_paths(service, credential_schema(), attributes,
                                       call.cancellable, on_searched, &both);
  secret_service_get_secret_for_dbus_path(service, path.c_str(), call.cancellable, on_secret,
                                          &both);
  // Both always answer, a cancelled call with its cancellation.
  while (both.waiting > 0) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (both.search_error) both.found.error = describe(call, both.search_error.get());
  value = std::move(both.value);
  return std::move(both.found);
}

// The service gave no secret and no error for the item it had just listed: it was removed
// meanwhile (there is no key now), or the keyring was locked meanwhile. A second search tells.
CredentialRead read_without_value(SecretService* service, const CallContext& call,
                                  GHashTable* attributes, const gchar* path) {
  const PathSearch found = search_paths(service, call, attributes);
  if (!found.error.empty()) return failed_read(found.error);
  const auto lists = [path](const PathsPtr& paths) {
    return paths && g_strv_contains(paths.get(), path);
  };
  if (lists(found.locked)) return failed_read(kLocked);
  if (lists(found.unlocked)) return found_read(nullptr);
  return {};
}

// The newest unlocked item stored under the target. Locked items are only
// counted: reading them would mean unlocking, and that means a prompt.
CredentialRead read_item(KeptService& kept, SecretService* service, const CallContext& call,
                         const std::string& target) {
  const AttributesPtr attributes = target_attributes(target);
  const std::optional<std::string> last = kept.last_item(target, service);
  ValuePtr early;
  const PathSearch found = last ? search_beside_secret(service, call, attributes.get(), *last, early)
                                : search_paths(service, call, attributes.get());
  if (!found.error.empty()) return failed_read(found.error);

  const std::size_t readable = count_paths(found.unlocked);
  kept.remember_item(target, service,
                     readable == 1 ? std::optional<std::string>(found.unlocked.get()[0])
                                   : std::nullopt);
  if (readable == 1) {
    const gchar* path = found.unlocked.get()[0];
    if (early && last && *last == path) return found_read(std::move(early));
    early.reset();  // not confirmed: not kept through the calls below
    GError* raw = nullptr;
    ValuePtr value(
        secret_service_get_secret_for_dbus_path_sync(service, path, call.cancellable, &raw));
    if (raw) return failed_read(describe(call, ErrorPtr(raw).get()));
    if (!value) return read_without_value(service, call, attributes.get(), path);
    return found_read(std::move(value));
  }
  early.reset();
  if (readable > 1) return read_newest(service, found.unlocked.get(), call);
  if (count_paths(found.locked) > 0) return failed_read(kLocked);
  if (std::string problem = locked_or_empty(service, call); !problem.empty()) {
    return failed_read(std::move(problem));
  }
  return {};
}

CredentialChange write_item(SecretService* service, const CallContext& call,
                            const std::string& target, const Secret& blob) {
  // Storing into a locked or missing keyring would prompt; say so instead.
  const CollectionState state = default_collection_state(service, call);
  if (!state.error.empty()) return failed_change(state.error);
  if (!state.exists) return failed_change(kNoDefaultKeyring);
  if (state.locked) return failed_change(kLocked);

  const ValuePtr value(secret_value_new(blob.view().data(), static_cast<gssize>(blob.size()),
                                        "application/octet-stream"));
  const AttributesPtr attributes = target_attributes(target);
  const std::string label(kKeyComment);
  GError* raw = nullptr;
  // An item with the same attributes in the collection is replaced, not duplicated.
  if (!secret_service_store_sync(service, credential_schema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                 call.cancellable, &raw)) {
    return failed_change(describe(call, ErrorPtr(raw).get()));
  }
  return {};
}

CredentialChange remove_items(SecretService* service, const CallContext& call,
                             const std::string& target) {
  const Search found = search(service, target, SECRET_SEARCH_NONE, call);
  if (!found.error.empty()) return failed_change(found.error);

  if (!found.items) {
    if (std::string problem = locked_or_empty(service, call); !problem.empty()) {
      return failed_change(std::move(problem));
    }
    return {false, true, kNotFound};
  }
  for (GList* node = found.items.get(); node != nullptr; node = node->next) {
    if (secret_item_get_locked(SECRET_ITEM(node->data))) return failed_change(kLocked);
  }
  for (GList* node = found.items.get(); node != nullptr; node = node->next) {
    GError* raw = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(node->data), call.cancellable, &raw)) {
      return failed_change(describe(call, ErrorPtr(raw).get()));
    }
  }
  return {};
}

// Runs `operation` on the kept connection; when that fails, once more on a new one.
template <class Outcome, class Operation>
Outcome on_service(KeptService& kept, const CallContext& call, Operation operation,
                   Outcome (*failed)(std::string text)) {
  Connection connection = kept.get(call);
  if (!connection.service) return failed(std::move(connection.error));
  Outcome outcome = operation(connection.service.get());
  if (!connection.kept || !call.service_failed) return outcome;
  kept.forget(connection.service.get());
  call.service_failed = false;
  connection = kept.get(call);
  if (!connection.service) return failed(std::move(connection.error));
  return operation(connection.service.get());
}

// State shared by a waiting caller and the thread doing its call; whichever
// leaves last frees it.
template <class Outcome>
struct PendingCall {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Outcome> outcome;
  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
};

template <class Outcome, class Work>
Outcome run_bounded(std::chrono::milliseconds limit, Work work,
                    Outcome (*failed)(std::string text)) {
  const std::string timeout_text = fmt::format("the Secret Service did not answer within {:g} s",
                                               static_cast<double>(limit.count()) / 1000);
  auto pending = std::make_shared<PendingCall<Outcome>>();
  std::thread worker([pending, work = std::move(work),
                      call = CallContext{pending->cancellable.get(), timeout_text}]() {
    Outcome outcome = work(call);
    {
      std::scoped_lock lock(pending->mutex);
      pending->outcome = std::move(outcome);
    }
    pending->finished.notify_all();
  });

  std::unique_lock lock(pending->mutex);
  const auto done = [&] { return pending->outcome.has_value(); };
  if (!pending->finished.wait_for(lock, limit, done)) {
    g_cancellable_cancel(pending->cancellable.get());
    if (!pending->finished.wait_for(lock, kCancelGrace, done)) {
      lock.unlock();
      worker.detach();
      return failed(timeout_text);
    }
  }
  // Either the call's own result or, when the deadline cut it short, the timeout text.
  Outcome outcome = std::move(*pending->outcome);
  lock.unlock();
  worker.join();
  return outcome;
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::chrono::milliseconds call_limit) : call_limit_(call_limit) {
    (void)service_error_quark();  // registered before any answer can carry it
  }

  CredentialRead read(std::string_view target) override {
    return run_bounded(
        call_limit_,
        [kept = kept_, target = std::string(target)](const CallContext& call) {
          return on_service(
              *kept, call,
              [&](SecretService* service) { return read_item(*kept, service, call, target); },
              failed_read);
        },
        failed_read);
  }

  CredentialChange write(std::string_view target, std::string_view blob) override {
    return run_bounded(
        call_limit_,
        [kept = kept_, target = std::string(target), blob = Secret(blob)](const CallContext& call) {
          return on_service(
              *kept, call,
              [&](SecretService* service) { return write_item(service, call, target, blob); },
              failed_change);
        },
        failed_change);
  }

  CredentialChange remove(std::string_view target) override {
    return run_bounded(
        call_limit_,
        [kept = kept_, target = std::string(target)](const CallContext& call) {
          return on_service(
              *kept, call,
              [&](SecretService* service) { return remove_items(service, call, target); },
              failed_change);
        },
        failed_change);
  }

 private:
  std::chrono::milliseconds call_limit_;
  std::shared_ptr<KeptService> kept_ = std::make_shared<KeptService>();
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store(std::chrono::milliseconds call_limit) {
  return std::make_unique<SecretServiceStore>(call_limit);
}

std::unique_ptr<CredentialStore> make_system_credential_store() {
  return make_secret_service_store(kSecretServiceCallLimit);
}

}  // namespace wisp
