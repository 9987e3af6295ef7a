// The engine's workers: the message slots, their hand-out of free slots and
// the provider resolver with its look-up threads.

#include "massmail/massmail_send_operation.h"
#include "massmail/massmail_workers.h"

#include "platform/time/pf_time.h"

namespace ostrel {

using namespace kx;

// ---------------------------------------------------------------------------
// Message slots

EmailJob::~EmailJob()
{
    // The thread uses the connection and the message until it has ended, so
    // it is waited for before they go (the base would wait too late).
    if (!killed()) {
        quit();
        (void)wait_ended(0xFFFFFFFFu);
    }
}

// The state test and the hand-over of the message share one hold of the lock, so two callers
// cannot both take the same idle slot. A slot that is not idle keeps its message and the caller
// gets false.
bool EmailJob::assign(Email* message, int32_t number)
{
    CriticalSectionGuard guard(lock);
    if (state_get() != JOB_IDLE)
        return false;
    email = message;
    assign_held(number);
    return true;
}

void EmailJob::send_one()
{
    if (operation)
        operation->job_send(*this);
}

void EmailJob::work_done()
{
    // A slot given up belongs to no operation any more.
    if (operation && !killed())
        operation->worker_freed();
}

void EmailJob::worker_finished()
{
    if (operation && !killed())
        operation->worker_finished(index);
}

std::unique_ptr<WorkerSlot> EmailJobs::slot_make()
{
    auto job = std::make_unique<EmailJob>();
    // The worker's callbacks do nothing while this is null, so it is set before the slot is handed
    // out.
    job->operation = operation;
    return job;
}

void EmailJobs::slot_prepare(WorkerSlot& slot, bool fresh)
{
    auto& job = static_cast<EmailJob&>(slot);
    if (!operation)
        return;
    // A fresh slot is configured at once, a used one when its reconfigure flag is set. The flag
    // goes down before the call, so a request raised during the configuration is kept for the next
    // hand-out.
    if (fresh) {
        operation->job_smtp_configure(job);
    } else if (job.reconfigure) {
        job.reconfigure = false;
        operation->job_smtp_configure(job);
    }
}

void EmailJobs::start_failed(int32_t remaining)
{
    if (!operation)
        return;
    // With some workers running the shortage is just logged and the run goes on with fewer
    // threads.
    if (remaining > 0) {
        operation->log.printf("The system could not create more than %d threads.\r\n", remaining);
        return;
    }
    // Without a single worker the hand-out would wait for ever: the run
    // ends with an error instead.
    static const char text[] = "The system could not create any thread.";
    operation->log.error_set(0, text);
    operation->fatal_error = true;
    // A terminal status set earlier stays, so the first cause of the end is the one reported.
    if (!operation->terminal_status) {
        operation->terminal_status = TERMINAL_NO_THREAD;
        operation->terminal_error_text = String::from_cstr(text);
    }
}

EmailJob* SendOperation::job_get_free()
{
    // slot_make copies this pointer into new slots and slot_prepare configures through it, so it
    // must be set before a slot is asked for.
    jobs.operation = this;
    jobs.priority = worker_priority;
    return static_cast<EmailJob*>(jobs.get_free(threads));
}

// ---------------------------------------------------------------------------
// Look-up threads

namespace {

// Copies the settings alone, field by field. It serves both steps of the chain: from the operation
// to the provider resolver, and from there to each look-up thread.
void resolver_settings_copy(const DNS_Resolver& from, DNS_Resolver& to)
{
    to.set_servers(from.servers);
    to.set_port(from.port);
    to.timeout_ms = from.timeout_ms;
    to.mode = from.mode;
    to.local_address = from.local_address;
}

} // namespace

MxLookupThread::MxLookupThread(const DNS_Resolver& settings, const String& name) : domain(name)
{
    resolver_settings_copy(settings, resolver);
}

void MxLookupThread::run() { result = resolver.lookup_mx_list(domain, hosts); }

AddressLookupThread::AddressLookupThread(const DNS_Resolver& settings, const String& name) : host(name)
{
    resolver_settings_copy(settings, resolver);
}

void AddressLookupThread::run()
{
    // The address is found in a local first, so a failed look-up leaves the member as it was
    // built.
    IP_Address found;
    result = resolver.lookup_a(host, found, 0);
    if (result == 0)
        address = found;
}

// ---------------------------------------------------------------------------
// The provider resolver

ProviderResolver* ProviderResolver::create(SendOperation& operation, const char* first, ...)
{
    std::vector<std::string> domains, hosts;
    va_list args;
    va_start(args, first);
    bool in_hosts = false;
    for (const char* name = first; name; name = va_arg(args, const char*)) {
        // The marker must be exactly "~"; a longer name that begins with it is an ordinary name.
        // For example "a.example", "~", "mx.a.example", null gives one domain and one host.
        if (name[0] == '~' && name[1] == 0) {
            in_hosts = true;
            continue;
        }
        (in_hosts ? hosts : domains).emplace_back(name);
    }
    va_end(args);
    return create_lists(operation, domains, hosts);
}

ProviderResolver* ProviderResolver::create_lists(SendOperation& operation, const std::vector<std::string>& domains,
                                                 const std::vector<std::string>& hosts)
{
    auto* resolver = new ProviderResolver();
    resolver_settings_copy(operation.resolver, resolver->resolver);
    resolver->hosts.init(10);
    for (const std::string& d : domains) {
        String text;
        text.set(d.data(), static_cast<int>(d.size()));
        resolver->domains.add(text);
    }
    for (const std::string& h : hosts) {
        String text;
        text.set(h.data(), static_cast<int>(h.size()));
        // run() lowers the exchanger names it finds in the same way, so the set recognises a host
        // whatever its case.
        text.to_lower_ascii();
        resolver->hosts.set(text, 0);
    }
    resolver->group_id = operation.udt_next_id++;
    // The settings, lists and group number are complete before this point, because the new thread
    // reads them without a lock.
    if (!resolver->start(3)) {
        resolver->release();
        return nullptr;
    }
    return resolver;
}

void ProviderResolver::address_lookup_start(const String& host, std::vector<AddressLookupThread*>& pending)
{
    auto* t = new AddressLookupThread(resolver, host);
    if (!t->start(3)) {
        t->release();
        return;
    }
    // Counted after a successful start, so a thread that could not be created is neither counted
    // nor waited for.
    ++address_lookups;
    pending.push_back(t);
}

// Starts the exchanger look-ups and those of the hosts given by name, then polls both lists until
// they are empty. Exchangers that finish feed new names into the address look-ups.
void ProviderResolver::run()
{
    std::vector<MxLookupThread*> exchangers;
    std::vector<AddressLookupThread*> lookups;
    for (int i = 0; i < domains.count; ++i) {
        auto* t = new MxLookupThread(resolver, *domains.get(i));
        if (!t->start(3)) {
            t->release();
            continue;
        }
        exchangers.push_back(t);
    }
    // This walk ends before the loop below adds names, so the table does not change under it.
    for (auto* b = hosts.first_bucket(); b; b = b->next)
        address_lookup_start(b->key, lookups);
    while (!exchangers.empty() || !lookups.empty()) {
        // The index moves on just for a thread that is kept; after an erase the next one has moved
        // into place i.
        for (size_t i = 0; i < exchangers.size();) {
            MxLookupThread* t = exchangers[i];
            if (!t->finished.load()) {
                ++i;
                continue;
            }
            for (int h = 0; h < t->hosts.count; ++h) {
                String name = *t->hosts.get(h);
                name.to_lower_ascii();
                // A name already in the set starts nothing, so an exchanger shared by two domains
                // is looked up once.
                if (hosts.set(name, 0))
                    address_lookup_start(name, lookups);
            }
            t->release();
            exchangers.erase(exchangers.begin() + static_cast<std::ptrdiff_t>(i));
        }
        for (size_t i = 0; i < lookups.size();) {
            AddressLookupThread* t = lookups[i];
            if (!t->finished.load()) {
                ++i;
                continue;
            }
            if (t->result == 0)
                addresses.add(t->address);
            t->release();
            lookups.erase(lookups.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!exchangers.empty() || !lookups.empty())
            pf_sleep_ms(100);
    }
}

} // namespace ostrel
