// 10,000 address look-ups against unbound on loopback (the test peers'
// zone, whose bench.example.test answers every name under it), through
// DNS_Resolver::lookup_a cold (every name new, so each one is a query) and
// cached (names asked before, answered by the address cache), against
// libresolv's res_nquery asking and decoding the same names, in alternating
// rounds (bench/paired_rounds.h). The cached look-ups also run on 8 threads
// at once, all reading the one cache (timed alone, without a reference).
//
// Needs the peers: tests/peers/start-peers DIR, then KX_PEERS_ENV=DIR/peers.env.

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_lookup.h"
#include "bench/paired_rounds.h"
#include "tests/support/peers_env.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_lookups = 10000;
// The address cache holds 2,500 names; the cached rounds stay inside it.
constexpr int k_cached_names = 2000;

int g_port = 0;
std::vector<String> g_names;
std::vector<std::string> g_plain_names;

void aim(DNS_Resolver& r)
{
    r.set_server(IP_Address(127, 0, 0, 1));
    r.set_port(g_port);
    r.timeout_ms = 5000;
    r.mode = 0;
}

template <class State>
void BM_LookupA_Cold(State& state)
{
    DNS_Resolver r;
    aim(r);
    for (auto _ : state) {
        state.PauseTiming();
        dns_caches_clear();
        state.ResumeTiming();
        for (int i = 0; i < k_lookups; i++) {
            IP_Address out;
            if (r.lookup_a(g_names[i], out, 0) != 0) {
                state.SkipWithError("look-up failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * k_lookups);
}

void warm_cache()
{
    DNS_Resolver r;
    aim(r);
    for (int i = 0; i < k_cached_names; i++) {
        IP_Address out;
        r.lookup_a(g_names[i], out, 0);
    }
}

template <class State>
void BM_LookupA_Cached(State& state)
{
    if (state.thread_index() == 0) {
        dns_caches_clear();
        warm_cache();
    }
    DNS_Resolver r;
    aim(r);
    const int share = k_lookups / state.threads();
    for (auto _ : state) {
        for (int i = 0; i < share; i++) {
            IP_Address out;
            if (r.lookup_a(g_names[(i * 7 + state.thread_index()) % k_cached_names], out, 0) != 0) {
                state.SkipWithError("look-up failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * share);
}

template <class State>
void BM_ResQuery(State& state)
{
    struct __res_state rs {};
    if (res_ninit(&rs) != 0) {
        state.SkipWithError("res_ninit failed");
        return;
    }
    rs.nscount = 1;
    rs.nsaddr_list[0].sin_family = AF_INET;
    rs.nsaddr_list[0].sin_port = htons(static_cast<uint16_t>(g_port));
    rs.nsaddr_list[0].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rs.retrans = 5;
    rs.retry = 1;
    unsigned char answer[NS_PACKETSZ];
    for (auto _ : state) {
        for (int i = 0; i < k_lookups; i++) {
            const int n = res_nquery(&rs, g_plain_names[i].c_str(), ns_c_in, ns_t_a, answer, sizeof answer);
            ns_msg msg;
            ns_rr rr;
            if (n < 0 || ns_initparse(answer, n, &msg) != 0 || ns_parserr(&msg, ns_s_an, 0, &rr) != 0 ||
                ns_rr_rdlen(rr) != 4) {
                state.SkipWithError("res_nquery failed");
                res_nclose(&rs);
                return;
            }
            benchmark::DoNotOptimize(ns_rr_rdata(rr)[3]);
        }
    }
    res_nclose(&rs);
    state.SetItemsProcessed(state.iterations() * k_lookups);
}


} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    const test_peers::PeersEnv& peers = test_peers::env();
    g_port = peers.port("DNS_PORT");
    if (!peers.ok() || g_port == 0) {
        std::fprintf(stderr, "dns_bench: needs the test peers (%s)\n",
                     peers.ok() ? "peers.env has no DNS_PORT" : peers.error.c_str());
        return 1;
    }
    for (int i = 0; i < k_lookups; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "n%05d.bench.example.test", i);
        g_plain_names.push_back(name);
        g_names.push_back(String::from_cstr(name));
    }
    register_pair("10,000 A look-ups, cold / res_nquery", state_side(BM_LookupA_Cold<RoundState>),
                  state_side(BM_ResQuery<RoundState>), 7);
    register_pair("10,000 A look-ups, cached / res_nquery", state_side(BM_LookupA_Cached<RoundState>),
                  state_side(BM_ResQuery<RoundState>), 7);
    benchmark::RegisterBenchmark("cached look-ups on 8 threads", BM_LookupA_Cached<benchmark::State>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20)
        ->Threads(8)
        ->UseRealTime();
    return run_pairs(argc, argv, "DNS look-ups, ours / res_nquery (below 1: ours faster)");
}
