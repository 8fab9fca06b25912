// The Modbus master engine: its queue, its turns, the exchange with the
// program's own slave and with a small fake device over TCP, retries and
// hold-off on a fixed tick, and the end of the task.
#include "comms/modmast.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "comms/modapp.h"
#include "comms/prot.h"
#include "host/console_io.h"
#include "host/tcp_channel.h"
#include "support/loopback.h"
#include "support/memory_port.h"
#include "support/system_modules.h"
#include "support/tcp_listen.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// ---- a fake Options module ------------------------------------------------------------

std::array<MMO_ConnectionStatus, MODMAST_CONNECTIONS> status{};
// Connection c valid and in use.
void in_use(uint32_t c) {
  status[c].valid = 1;
  status[c].in_use = 1;
}
std::string device_address;  // the port text of every TCP connection
// Counts the port text callbacks of the options table; the hold-off test reads it as the number of
// opens tried so far. Atomic because the engine's task raises it while the test thread reads it.
std::atomic<int> port_text_asks{0};
std::atomic<uint32_t> fake_ms{0};

// The table is filled by position, so the order of the lambdas must follow the struct. The first
// maps comm handle 0x0C04 to 2, the same number as kQueue, and any other handle to -1; the fixture
// therefore has to give its settings that handle.
const MODMASTOptions kOptions = {
    [](uint16_t handle) { return handle == 0x0C04 ? 2 : -1; },
    [](uint16_t) { return 2; },
    [](uint16_t) { return 2; },
    [](uint16_t, uint32_t) {},
    [](uint32_t c) -> MMO_ConnectionStatus* { return c < status.size() ? &status[c] : nullptr; },
    [](const MODMASTSettings*, uint32_t, char* text) {
      ++port_text_asks;
      std::snprintf(text, MODMAST_PORT_TEXT, "%s", device_address.c_str());
      return 1;
    },
    [](uint32_t, uint32_t) {},
};

// ---- what the requests ask and what comes back ------------------------------------

struct Ask {
  // The second constructor takes away the implicit default one, which the asks array and its reset
  // need.
  Ask() = default;
  Ask(uint8_t u, uint8_t c, uint16_t tb, uint16_t st, uint32_t op, uint16_t n, uint32_t one = 0,
      std::vector<uint16_t> d = {})
      : unit(u), connection(c), table(tb), start(st), operation(op), count(n), single(one), data(std::move(d)) {}
  uint8_t unit = 100;
  uint8_t connection = 4;
  uint16_t table = MODPL_HOLDING_REGISTERS;
  uint16_t start = 0;
  uint32_t operation = 0;
  uint16_t count = 1;
  uint32_t single = 0;
  std::vector<uint16_t> data;
};

// Guards the test state below, which the callbacks touch on the engine's task. The tests fill asks
// without it, which holds only because they do so before start() creates the thread.
std::mutex lock;
std::condition_variable changed;
std::array<Ask, 512> asks;     // by module handle
std::vector<uint16_t> served;  // module handles, in the order their request callbacks ran
std::vector<std::chrono::steady_clock::time_point> served_at;  // when each ran
// One entry per result callback; result_items grows under the same lock, so index i in both
// belongs to the same request.
std::vector<MODMASTResult> results;
std::vector<std::vector<uint16_t>> result_items;
bool hold = false;  // the next request callback waits until released

// The notify is what wakes a callback already waiting in request_callback; changing the flag alone
// would leave it asleep.
void set_hold(bool on) {
  std::lock_guard guard(lock);
  hold = on;
  changed.notify_all();
}

// Runs on the engine's task. It records the module before it waits on hold, so wait_served(n)
// returns while the task is still stuck here and a test can fill the queue undisturbed. Then it
// copies the prepared Ask into the transaction; module handles must stay below the 512 entries of
// asks.
void request_callback(MODMASTTransaction* t) {
  std::unique_lock guard(lock);
  served.push_back(t->module);
  served_at.push_back(std::chrono::steady_clock::now());
  changed.notify_all();
  changed.wait(guard, [] { return !hold; });
  const Ask& a = asks[t->module];
  t->unit = a.unit;
  t->connection = a.connection;
  t->table = a.table;
  t->start = a.start;
  t->operation = a.operation;
  t->count = a.count;
  t->single = a.single;
  for (std::size_t i = 0; i < a.data.size(); ++i) t->items[i] = a.data[i];
}

// The words are copied during the call, so tests read result_items and not the items pointer in
// the stored result, which may not outlive the callback. A null pointer gives an empty vector,
// which keeps the two lists in step.
void result_callback(const MODMASTResult* r) {
  std::lock_guard guard(lock);
  results.push_back(*r);
  result_items.emplace_back(r->items != nullptr ? std::vector<uint16_t>(r->items, r->items + r->received)
                                                : std::vector<uint16_t>{});
  changed.notify_all();
}

// Id and module carry the same number, so a test can remove a request by the handle it then looks
// for in served.
MODMASTRequest request(uint16_t module, uint32_t kind) {
  MODMASTRequest r;
  r.id = module;
  r.module = module;
  r.kind = kind;
  r.request = request_callback;
  r.result = result_callback;
  return r;
}

constexpr int kQueue = 2;

// SetUp installs the engine but runs no task; a test prepares asks and device_address first and
// then calls start(). Waiting is done on the condition variable that both callbacks notify.
class ModbusMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    MODMASTInit();
    MODMAST_set_options(&kOptions);
    for (MMO_ConnectionStatus& c : status) c.valid = c.in_use = 0;
    port_text_asks = 0;
    std::lock_guard guard(lock);
    served.clear();
    served_at.clear();
    results.clear();
    result_items.clear();
    hold = false;
    asks = {};
    settings_ = std::make_unique<MODMASTSettings>();
    MODMASTInstall(settings_.get(), "", 0, 9600, 0, 0);
    settings_->comm_handle = 0x0C04;
    MODMASTSetDonePtr(settings_.get(), &done_);
  }
  void TearDown() override {
    // The task must be joined before the options table and the tick source are taken away from
    // under it.
    stop();
    MODMAST_set_options(nullptr);
    MODMAST_set_tick_source(nullptr);
  }
  void start() {
    task_ = std::thread([this] { MODMASTMain(settings_.get()); });
    // Without a task this id is 0, as WithoutATaskNothingIsQueued checks, so a nonzero id shows
    // the new thread has set its queue up and adds will be taken.
    EXPECT_TRUE(fixture::wait_until([] { return MODMASTGetNextRequestId(kQueue) != 0; })) << "the queue is there";
  }
  void stop() {
    // A callback still held would keep the task from reaching its end, and the join would hang.
    set_hold(false);
    done_.store(1);
    // A test may have stopped the task itself; TearDown's second call then finds nothing to join.
    if (task_.joinable()) task_.join();
  }
  // Waits until n results (or request callbacks) have come.
  static bool wait_results(std::size_t n, std::chrono::milliseconds limit = 5s) {
    // The predicate is tested before sleeping, so results that came earlier count too. The caller
    // must not hold the lock already.
    std::unique_lock guard(lock);
    return changed.wait_for(guard, limit, [n] { return results.size() >= n; });
  }
  static bool wait_served(std::size_t n) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 5s, [n] { return served.size() >= n; });
  }
  // Lists the waiting requests from the head. This is not the order of service, since the task
  // takes turns between the two kinds. The walk stays between the two cjkspriv calls because the
  // task may change the list meanwhile.
  std::vector<uint16_t> queued() const {
    std::vector<uint16_t> out;
    cjkspriv(1);
    for (const MODMASTNode* n = settings_->queue.head; n != nullptr; n = n->next) out.push_back(n->request.module);
    cjkspriv(0);
    return out;
  }

  std::unique_ptr<MODMASTSettings> settings_;
  std::atomic<int16_t> done_{0};
  std::thread task_;
};

TEST_F(ModbusMaster, WithoutATaskNothingIsQueued) {
  MODMASTRequest r = request(1, MODMAST_POLLING);
  // The queue calls answer 0 when they succeed and 1 when they refuse or find nothing.
  EXPECT_EQ(MODMASTQAdd(&r, kQueue), 1);
  EXPECT_EQ(MODMASTGetNextRequestId(kQueue), 0u);
  EXPECT_EQ(MODMASTQFindAndRemove(1, kQueue), 1);
}

TEST_F(ModbusMaster, QueueOrderLimitAndTurns) {
  for (uint16_t m = 1; m < 400; ++m) asks[m].connection = MODMAST_NOTHING_TO_SEND;
  start();
  set_hold(true);
  MODMASTRequest first = request(1, MODMAST_ONE_SHOT);
  ASSERT_EQ(MODMASTQAdd(&first, kQueue), 0);
  // From here request 1 is out of the queue and does not count towards its limit.
  ASSERT_TRUE(wait_served(1));  // its callback now waits
  MODMASTRequest p1 = request(11, MODMAST_POLLING), o1 = request(21, MODMAST_ONE_SHOT),
                 p2 = request(12, MODMAST_POLLING);
  ASSERT_EQ(MODMASTQAdd(&p1, kQueue), 0);
  ASSERT_EQ(MODMASTQAdd(&o1, kQueue), 0);
  ASSERT_EQ(MODMASTQAdd(&p2, kQueue), 0);
  EXPECT_EQ(queued(), (std::vector<uint16_t>{21, 11, 12})) << "one-shot requests before polling ones";
  // Handles 100 to 288 are 189 requests; with 11, 21 and 12 the queue holds 192, its limit.
  for (uint16_t m = 100; m < 100 + 189; ++m) {
    MODMASTRequest f = request(m, MODMAST_POLLING);
    ASSERT_EQ(MODMASTQAdd(&f, kQueue), 0) << m;
  }
  MODMASTRequest extra = request(399, MODMAST_POLLING);
  EXPECT_EQ(MODMASTQAdd(&extra, kQueue), 1) << "the 193rd is refused";
  // Frees one place, which the request refused before then takes; the second removal finds
  // nothing.
  EXPECT_EQ(MODMASTQFindAndRemove(288, kQueue), 0);
  EXPECT_EQ(MODMASTQFindAndRemove(288, kQueue), 1);
  EXPECT_EQ(MODMASTQAdd(&extra, kQueue), 0);
  set_hold(false);
  ASSERT_TRUE(wait_served(1 + 192));
  // After the one-shot turn of the first: polling, one-shot, polling ...
  EXPECT_EQ(std::vector<uint16_t>(served.begin(), served.begin() + 5), (std::vector<uint16_t>{1, 11, 21, 12, 100}));
  EXPECT_TRUE(results.empty()) << "nothing to send reports nothing";
  const MODMASTCounters c = MODMAST_counters(kQueue);
  // 1 + 3 + 189 + 1 requests were accepted, and the refused add is not counted. The removes are
  // the 193 served and the one taken out by hand.
  EXPECT_EQ(c.adds, 194u);
  EXPECT_EQ(c.removes, 194u);
}

// The program's own slave on a Modbus TCP port, in this process.
class OwnSlave {
 public:
  OwnSlave() {
    sysmod::fresh_program_state();
    CON_set_sink([](std::string_view) {});
    STARTUP_run();
    port_ = loopback_listening_port();
    app_ = std::make_unique<modappBuffer>();
    const std::string name = loopback_port_name("", port_, "/TCP");
    modappInstall(app_.get(), name.c_str(), 100, 9600, 1000, 0);
    modappSetDonePtr(app_.get(), &done_);
    run_ = std::thread([this] { modappMain(app_.get()); });
  }
  ~OwnSlave() {
    // The end flag is set before the channels shut down, so a task that comes out of a channel
    // wait finds it. The join precedes the restart and the release of app_, which the thread uses.
    done_.store(-1);
    TCPCH_shutdown_all();
    run_.join();
    TCPCH_restart();
    CON_set_sink(nullptr);
  }
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::atomic<int16_t> done_{0};
  std::unique_ptr<modappBuffer> app_;
  std::thread run_;
};

TEST_F(ModbusMaster, ExchangesWithTheProgramsOwnSlave) {
  OwnSlave slave;
  device_address = loopback_port_name("127.0.0.1", slave.port(), "/TCP");
  in_use(4);
  // Starts count from register 400001, so 1900 is 401901, the firmware revision, and four words of
  // it are asked.
  asks[1] = Ask{100, 4, MODPL_HOLDING_REGISTERS, 1900, 0, 4};
  asks[2] = Ask{100, 4, MODPL_HOLDING_REGISTERS, 0, 0, 126};         // more than the reply buffer
  asks[3] = Ask{100, 15, MODPL_HOLDING_REGISTERS, 0, 0, 1};          // no such connection
  asks[4] = Ask{100, 4, MODPL_INPUT_REGISTERS, 0, 0, 1};             // the slave answers exception 1
  asks[5] = Ask{0, 4, MODPL_HOLDING_REGISTERS, 6000, 1, 1, 1, {0}};  // a broadcast write
  start();
  for (uint16_t m = 1; m <= 5; ++m) {
    MODMASTRequest r = request(m, MODMAST_ONE_SHOT);
    ASSERT_EQ(MODMASTQAdd(&r, kQueue), 0);
  }
  ASSERT_TRUE(wait_results(5));
  std::lock_guard guard(lock);
  EXPECT_EQ(results[0].success, 1u);
  EXPECT_EQ(results[0].exception, 0u);
  EXPECT_EQ(result_items[0], (std::vector<uint16_t>{0x5475, 0x6C6D, 0x5634, 0x3033}));
  EXPECT_EQ(results[0].start, 1900);
  EXPECT_EQ(results[1].success, 0u) << "a read of 126 is refused";
  EXPECT_EQ(results[2].success, 0u) << "connection 15 is refused";
  // Success means that a valid answer came; an exception reply is one, and is told apart by the
  // exception field.
  EXPECT_EQ(results[3].success, 1u);
  EXPECT_EQ(results[3].exception, 1u);
  EXPECT_EQ(results[3].exception_code, 1);
  EXPECT_EQ(results[4].success, 1u) << "a broadcast is reported at once";
  const MODMASTCounters c = MODMAST_counters(kQueue);
  // Requests 1, 4 and 5 went out, while 2 and 3 were refused before sending. Only 1 and 4 had a
  // reply, as a broadcast gets none.
  EXPECT_EQ(c.tx_successes, 3u);
  EXPECT_EQ(c.rx_successes, 2u);
}

// A device that answers each request with the reply the test gives it.
class FakeDevice {
 public:
  explicit FakeDevice(std::vector<std::vector<uint8_t>> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so bind picks a free one and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    ::listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDevice() {
    // The thread is joined before the listener is closed, so it never polls a closed descriptor.
    // The 50 ms polls in serve() bound the wait.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    // Kept outside the connection loop: a master that drops the connection and opens a new one
    // gets the next reply, not the first again.
    std::size_t next = 0;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      while (!stop_ && fd >= 0) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        uint8_t in[260];
        const ssize_t got = ::recv(fd, in, sizeof in, 0);
        // Fewer than 7 bytes cannot hold the transaction id and the unit at byte 6. This also
        // covers a closed connection (0) and an error (-1); the device then waits for a new
        // connection.
        if (got < 7) break;
        // With the replies used up, further requests are read but left unanswered.
        if (next >= replies_.size()) continue;
        // The reply PDU under the request's transaction id and unit.
        std::vector<uint8_t> out = fixture::mbap(static_cast<uint16_t>((in[0] << 8) | in[1]), in[6], replies_[next++]);
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      }
      if (fd >= 0) ::close(fd);
    }
  }
  std::vector<std::vector<uint8_t>> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ModbusMaster, RepliesMustMatchTheRequest) {
  FakeDevice device({
      {0x84, 2},           // an exception of another function: out of sync
      {3, 4, 0, 1, 0, 2},  // two words for a read of one: out of sync
      {6, 0, 9, 0, 5},     // a write echoed at another address: out of sync
      {0x83, 2},           // an exception of this function
      {3, 2, 0x12, 0x34},  // the reply
  });
  device_address = loopback_port_name("127.0.0.1", device.port(), "/TCP");
  in_use(5);
  asks[1] = Ask{7, 5, MODPL_HOLDING_REGISTERS, 0, 0, 1};
  asks[2] = Ask{7, 5, MODPL_HOLDING_REGISTERS, 0, 0, 1};
  // A write of the value 5 to start 8; the device echoes address 9 with the right value, so the
  // address alone makes the mismatch.
  asks[3] = Ask{7, 5, MODPL_HOLDING_REGISTERS, 8, 1, 1, 1, {5}};
  asks[4] = Ask{7, 5, MODPL_HOLDING_REGISTERS, 0, 0, 1};
  asks[5] = Ask{7, 5, MODPL_HOLDING_REGISTERS, 0, 0, 1};
  start();
  for (uint16_t m = 1; m <= 5; ++m) {
    MODMASTRequest r = request(m, MODMAST_ONE_SHOT);
    ASSERT_EQ(MODMASTQAdd(&r, kQueue), 0);
  }
  ASSERT_TRUE(wait_results(5, 10s));
  std::lock_guard guard(lock);
  EXPECT_EQ(results[0].success, 0u);
  EXPECT_EQ(results[1].success, 0u);
  EXPECT_EQ(results[2].success, 0u);
  // The exception names function 3, the one requested, so it counts as an answer, unlike the 0x84
  // reply to the first request.
  EXPECT_EQ(results[3].success, 1u);
  EXPECT_EQ(results[3].exception_code, 2);
  EXPECT_EQ(results[4].success, 1u);
  EXPECT_EQ(result_items[4], (std::vector<uint16_t>{0x1234}));
  EXPECT_EQ(MODMAST_counters(kQueue).rx_out_of_sync, 3u);
}

uint32_t fake_tick() { return fake_ms.load(); }

TEST_F(ModbusMaster, RetriesThenHoldsOffAnUnreachableDevice) {
  MODMAST_set_tick_source(fake_tick);
  fake_ms = 1000;
  const LoopbackRefusingPort nobody;
  device_address = loopback_port_name("127.0.0.1", nobody.port(), "/TCP");
  in_use(6);
  for (uint16_t m = 1; m < 20; ++m) asks[m] = Ask{1, 6, MODPL_HOLDING_REGISTERS, 0, 0, 1};
  start();
  uint16_t next = 1;
  // One request at the given tick; answers how many opens were tried so far.
  auto at = [&](uint32_t ms) {
    // The tick is set before the request is queued, and the result is awaited before returning, so
    // each request is handled at one known tick. Every request reports a result, so next - 1 is
    // the total expected.
    fake_ms = ms;
    MODMASTRequest r = request(next++, MODMAST_ONE_SHOT);
    EXPECT_EQ(MODMASTQAdd(&r, kQueue), 0);
    EXPECT_TRUE(wait_results(next - 1u));
    return port_text_asks.load();
  };
  EXPECT_EQ(at(1000), 1) << "tried once";
  EXPECT_EQ(at(61000), 1) << "not before more than 60 s have passed";
  // 61001 - 1000 is 60001, the first tick past the limit. This request only ends the wait and
  // still fails without an open; the one after it, at the same tick, opens.
  EXPECT_EQ(at(61001), 1) << "the wait ends; the next request retries";
  EXPECT_EQ(at(61001), 2);
  EXPECT_EQ(at(121002), 2);
  EXPECT_EQ(at(121002), 3) << "retried twice, then held off";
  // The long wait follows the same rule: exactly 1800000 ms is not enough, one more ends it, and
  // the following request makes the fourth open.
  EXPECT_EQ(at(121002 + 1800000), 3);
  EXPECT_EQ(at(121003 + 1800000), 3);
  EXPECT_EQ(at(121003 + 1800000), 4) << "after 30 minutes it is tried again";
  std::lock_guard guard(lock);
  for (const MODMASTResult& r : results) EXPECT_EQ(r.success, 0u);
  // All nine requests count, whether an open was tried or the hold-off refused them.
  EXPECT_EQ(MODMAST_counters(kQueue).not_opened, 9u);
}

TEST_F(ModbusMaster, TheEmptyQueueWaitIsRealAndTheEndDrainsTheQueue) {
  for (uint16_t m = 1; m < 10; ++m) asks[m].connection = MODMAST_NOTHING_TO_SEND;
  start();
  MODMASTRequest r = request(1, MODMAST_ONE_SHOT);
  ASSERT_EQ(MODMASTQAdd(&r, kQueue), 0);
  ASSERT_TRUE(wait_served(1));
  // The next request comes while the task, finding its queue empty, pauses:
  // it is served only when the whole pause is over.
  EXPECT_TRUE(fixture::wait_until([] { return PROT_ThreadsPausing() == 1; }));
  // Reusing r is fine, as each queue node holds its own copy of the request.
  r = request(2, MODMAST_ONE_SHOT);
  ASSERT_EQ(MODMASTQAdd(&r, kQueue), 0);
  ASSERT_TRUE(wait_served(2));
  {
    std::lock_guard guard(lock);
    // The first time stamp was taken before the pause began, so the gap covers the whole pause; an
    // add that woke the task early would make it shorter.
    EXPECT_GE(served_at[1] - served_at[0], std::chrono::milliseconds(MODMAST_EMPTY_WAIT_MS));
  }
  // Requests left when the task ends are answered as failed.
  set_hold(true);
  r = request(3, MODMAST_ONE_SHOT);
  ASSERT_EQ(MODMASTQAdd(&r, kQueue), 0);
  ASSERT_TRUE(wait_served(3));
  for (uint16_t m = 4; m <= 5; ++m) {
    r = request(m, MODMAST_POLLING);
    ASSERT_EQ(MODMASTQAdd(&r, kQueue), 0);
  }
  // Set while request 3 is still held. stop() releases the hold before it sets the flag, so
  // without this line the task could serve request 4 normally in between.
  done_.store(1);
  stop();
  EXPECT_EQ(MODMASTQAdd(&r, kQueue), 1) << "the queue is gone";
  std::lock_guard guard(lock);
  // Requests 1 to 3 had nothing to send and report nothing, so only the two left in the queue are
  // answered, in queue order.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].module, 4);
  EXPECT_EQ(results[0].success, 0u);
  EXPECT_EQ(results[1].module, 5);
}

}  // namespace
