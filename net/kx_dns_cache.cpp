#include "net/kx_dns_cache.h"

#include "core/containers/kx_hash_table.h"
#include "core/threads/kx_thread_lock.h"
#include "net/kx_unresolvable_hosts.h"
#include "system/time/kx_ticks.h"

namespace kx {

const char* const DNS_TEST_DOMAIN = "gmail.com";

namespace {

// The key of a name: its bytes with A-Z lower-cased (the C locale, so that
// a Turkish or other locale never folds a DNS name); false for names that
// are not cached.
bool cache_key(const String& name, String& key)
{
    if (name.length <= 0 || name.length >= DNS_CACHE_KEY_LIMIT)
        return false;
    key.set(name.data, name.length);
    for (int i = 0; i < key.length; i++) {
        const char c = key.data[i];
        if (c >= 'A' && c <= 'Z')
            key.data[i] = static_cast<char>(c - 'A' + 'a');
    }
    return true;
}

bool is_fresh(uint32_t stored_tick, uint32_t now) { return ticks_between(stored_tick, now) < DNS_CACHE_LIFE_MS; }

// One cache: a table in order of use (oldest first) under its own lock.
template <class T>
class DnsCache {
public:
    using Table = HashTable<DNS_Cache_Data<T>, String>;

    bool find(const String& name, T& out, bool ignore_age)
    {
        String key;
        if (!cache_key(name, key))
            return false;
        CriticalSectionGuard guard(lock_);
        typename Table::BucketT* b = table_.find(key);
        if (!b || (!ignore_age && !is_fresh(b->value.stored_tick, tick_count())))
            return false;
        table_.move_to_tail(b);
        out = b->value.data;
        return true;
    }

    void add(const String& name, const T& data)
    {
        String key;
        if (!cache_key(name, key))
            return;
        CriticalSectionGuard guard(lock_);
        if (table_.buckets.count == 0)
            table_.init(hash_chains_for(DNS_CACHE_LIMIT));
        DNS_Cache_Data<T> entry;
        entry.stored_tick = tick_count();
        entry.data = data;
        // A name present is updated where it stands; a new one is the newest.
        table_.set(key, entry);
        if (table_.count > DNS_CACHE_LIMIT)
            table_.remove_first(table_.count - DNS_CACHE_LIMIT);
    }

    bool remove(const String& name)
    {
        String key;
        if (!cache_key(name, key))
            return false;
        CriticalSectionGuard guard(lock_);
        return table_.remove_key(key);
    }

    // Entries are kept in order of use, not of age, so the whole table is
    // walked. -1 when the lock stayed busy for 25 ms.
    int purge()
    {
        if (!lock_.try_enter_for())
            return -1;
        const uint32_t now = tick_count();
        int removed = 0;
        for (typename Table::BucketT* b = table_.oldest; b;) {
            typename Table::BucketT* next = b->next;
            if (!is_fresh(b->value.stored_tick, now)) {
                table_.remove_bucket(b);
                removed++;
            }
            b = next;
        }
        lock_.leave();
        return removed;
    }

    void clear()
    {
        if (!lock_.try_enter())
            return;
        table_.clear();
        lock_.leave();
    }

    int count()
    {
        CriticalSectionGuard guard(lock_);
        return table_.count;
    }

private:
    CriticalSection lock_;
    Table table_;
};

// Never destroyed: a worker may still look a name up while the process ends.
DnsCache<IP_Address>& address_cache()
{
    static DnsCache<IP_Address>* cache = new DnsCache<IP_Address>();
    return *cache;
}

DnsCache<String>& mail_server_cache()
{
    static DnsCache<String>* cache = new DnsCache<String>();
    return *cache;
}

} // namespace

bool dns_a_cache_find(const String& name, IP_Address& out, bool ignore_age)
{
    return address_cache().find(name, out, ignore_age);
}

void dns_a_cache_add(const String& name, const IP_Address& address) { address_cache().add(name, address); }

bool dns_a_cache_remove(const String& name) { return address_cache().remove(name); }

bool dns_mx_cache_find(const String& name, String& out, bool ignore_age)
{
    return mail_server_cache().find(name, out, ignore_age);
}

void dns_mx_cache_add(const String& name, const String& list)
{
    if (list.length > 0)
        mail_server_cache().add(name, list);
}

bool dns_mx_cache_remove_test_domain() { return mail_server_cache().remove(String::from_cstr(DNS_TEST_DOMAIN)); }

int dns_caches_purge()
{
    int total = 0;
    const int a = address_cache().purge();
    if (a > 0)
        total += a;
    const int mx = mail_server_cache().purge();
    if (mx > 0)
        total += mx;
    return total;
}

void dns_caches_clear()
{
    // Linux keeps no process-wide resolver cache that a program may flush
    // (glibc caches nothing; nscd and systemd-resolved are flushed by their
    // own tools with root rights), so Windows' flush of its DNS client cache
    // has nothing to stand in for it here.
    unresolvable_hosts_clear();
    address_cache().clear();
    mail_server_cache().clear();
}

int dns_a_cache_count() { return address_cache().count(); }

int dns_mx_cache_count() { return mail_server_cache().count(); }

} // namespace kx
