/*
 * Runs Modbus master transactions from up to MODMAST_QUEUES request queues, each owned by one task
 * and reached by other threads through a table of queue pointers. A queued request holds two
 * callbacks: the task calls the first to fill in a transaction, puts it on the wire or hands it to
 * a test device, and passes the outcome to the second. Queue lists and counts change inside the
 * kernel's privileged section, while callbacks run outside it under the framework lock. Begin must
 * publish a queue before an add can succeed, and end withdraws it before answering what is left.
 */
#include "comms/modmast.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "comms/prot.h"
#include "framework/fwlock.h"
#include "host/amx_ravo.h"
#include "host/console_io.h"
#include "host/pos_time.h"

namespace {

// A null slot means that no task serves that queue. The add, find and counter functions take this
// as "no such queue", and MODMAST_task_begin takes a filled slot as "already running".
std::array<std::atomic<MODMASTQueue*>, MODMAST_QUEUES> queueEntryPtrs{};

// ---- the Options module's part until it is built ------------------------------
// The queue index table and the task registration as the module keeps them;
// no connection is configured (none is valid or in use, every TCP
// connection's address is empty) and open states are not shown.

struct QueueMapping {
  uint16_t handle;
  uint16_t index;
};
// A zero handle ends the table, so the lookup stops there and its 0xFFFF is never returned. Handle
// 0x0C04 gives index 2, while 0 or an unlisted handle gives -1.
constexpr std::array<QueueMapping, 4> mmoPlatSpecific = {{{0x0C00, 0}, {0x0C05, 1}, {0x0C04, 2}, {0, 0xFFFF}}};

std::array<uint16_t, MODMAST_QUEUES> registered{};
std::array<MMO_ConnectionStatus, MODMAST_CONNECTIONS> status{};

int standin_queue_index(uint16_t comm_handle) {
  for (const QueueMapping& m : mmoPlatSpecific) {
    if (m.handle == 0) break;
    if (m.handle == comm_handle) return m.index;
  }
  return -1;
}

int standin_register_task(uint16_t comm_handle) {
  const int index = standin_queue_index(comm_handle);
  if (index >= 0) registered[static_cast<std::size_t>(index)] = comm_handle;
  return index;
}

int standin_unregister_task(uint16_t comm_handle) {
  const int index = standin_queue_index(comm_handle);
  if (index >= 0) registered[static_cast<std::size_t>(index)] = 0;
  return index;
}

void standin_signal_event(uint16_t, uint32_t) {}

MMO_ConnectionStatus* standin_connection_status(uint32_t connection) {
  return connection < status.size() ? &status[connection] : nullptr;
}

// Writes the text for serial connections only. For the others the caller's buffer is left as it
// was, and the result is 1 either way, so the caller has to fill the buffer beforehand.
int standin_commport_string(const MODMASTSettings* settings, uint32_t connection, char* text) {
  if (connection < MODMAST_SERIAL_CONNECTIONS && settings != nullptr)
    std::snprintf(text, MODMAST_PORT_TEXT, "%s", settings->port_name);
  return 1;
}

void standin_set_connection_status(uint32_t, uint32_t) {}

constexpr MODMASTOptions kStandIn = {
    standin_queue_index,       standin_register_task,   standin_unregister_task,       standin_signal_event,
    standin_connection_status, standin_commport_string, standin_set_connection_status,
};

}  // namespace

constinit Provided<MODMASTOptions> MODMAST_OptionsModule{"the Modbus Master Options module", kStandIn};

namespace {

std::atomic<const MODMASTOptions*> test_options{nullptr};
// A table set through MODMAST_set_options wins over the module's. The choice is made anew at every
// call, so a change takes effect in the middle of a running task.
const MODMASTOptions& options() {
  const MODMASTOptions* o = test_options.load();
  return o != nullptr ? *o : MODMAST_OptionsModule.get();
}

std::atomic<MODMASTTickFn> tick_source{nullptr};
std::atomic<MODMASTDeviceFn> device_seam{nullptr};
uint32_t now() {
  const MODMASTTickFn tick = tick_source.load();
  return tick != nullptr ? tick() : posTickCount();
}
// Unsigned subtraction keeps this right when the tick wraps: since 0xFFFFFFF0 and now 0x00000010
// give 0x20, or 32 ms. The comparison is strict, so a wait of exactly `ms` has not yet ended.
bool elapsed_more_than(uint32_t since, uint32_t ms) { return now() - since > ms; }

// The kernel's privileged section for the span of a scope.
struct Privileged {
  Privileged() { cjkspriv(1); }
  ~Privileged() { cjkspriv(0); }
  // A copy would leave the section a second time when it is destroyed, so copying is ruled out.
  Privileged(const Privileged&) = delete;
  Privileged& operator=(const Privileged&) = delete;
};

// Turns any out-of-range index into null, including the -1 of a failed handle lookup, so callers
// need only the null test.
MODMASTQueue* queue_at(int index) {
  if (index < 0 || index >= static_cast<int>(MODMAST_QUEUES)) return nullptr;
  return queueEntryPtrs[static_cast<std::size_t>(index)].load();
}

bool is_done(const MODMASTSettings* s) { return PROT_IsDone(s->done); }

// ---- the queue (callers hold the privileged section) --------------------------------

void remove_node(MODMASTQueue* q, MODMASTNode* node) {
  MODMASTNode* before = nullptr;
  for (MODMASTNode* n = q->head; n != nullptr && n != node; n = n->next) before = n;
  if (before == nullptr)
    q->head = node->next;
  else
    before->next = node->next;
  if (q->tail == node) q->tail = before;
  if (node->request.kind == MODMAST_POLLING)
    --q->polling;
  else
    --q->one_shot;
  node->next = q->free;
  q->free = node;
  ++q->counters.removes;
}

// Chains the whole pool into the free list and resets counts, counters and request ids. The queue
// then points into the settings object, which must not be moved or copied while its task runs.
void build_queue(MODMASTSettings* s) {
  MODMASTQueue& q = s->queue;
  q = MODMASTQueue{};
  for (std::size_t i = 0; i < s->pool.size(); ++i) {
    s->pool[i].next = i + 1 < s->pool.size() ? &s->pool[i + 1] : nullptr;
  }
  q.free = &s->pool[0];
}

// The next request by turns: a polling turn takes the first polling
// request, a one-shot turn the head when one-shot requests are queued.
bool take_next(MODMASTQueue* q, bool polling_turn, MODMASTRequest* out) {
  Privileged section;
  MODMASTNode* node = nullptr;
  if (polling_turn) {
    for (MODMASTNode* n = q->head; n != nullptr; n = n->next)
      if (n->request.kind == MODMAST_POLLING) {
        node = n;
        break;
      }
  } else if (q->one_shot > 0) {
    node = q->head;
  }
  if (node == nullptr) return false;
  *out = node->request;
  remove_node(q, node);
  return true;
}

bool queue_empty(MODMASTQueue* q) {
  Privileged section;
  return q->head == nullptr;
}

// ---- connections ------------------------------------------------------------------

bool valid_and_in_use(uint32_t connection) {
  const MMO_ConnectionStatus* status = options().connection_status(connection);
  return status != nullptr && status->valid == 1 && status->in_use == 1;
}

// May be called on a connection that is already closed: only an open one touches the link and the
// options module, but the state becomes Closed in both cases. The retry count is left alone.
void close_connection(MODMASTConnection* c, uint32_t number) {
  if (c->open) {
    modplClose(&c->link);
    c->open = 0;
    if (number < MODMAST_SERIAL_CONNECTIONS) options().set_connection_status(number, 0);
  }
  c->state = MODMASTState::Closed;
}

// Makes one attempt to open and leaves the state at Open, RetryWait or Holdoff. The link context
// is replaced outright, so the connection must be closed on entry or its old link would be lost.
void open_connection(MODMASTSettings* s, MODMASTConnection* c, uint32_t number) {
  // Stays as the port name when the options module writes none, so the open is tried on this text
  // and not on one from an earlier attempt.
  std::snprintf(c->port, sizeof c->port, "Invalid");
  options().commport_string(s, number, c->port);
  c->link = modplContext{};
  modplInstall(&c->link, MODPL_MASTER);
  if (modplOpen(&c->link, c->port, 0)) {
    c->open = 1;
    if (number < MODMAST_SERIAL_CONNECTIONS) options().set_connection_status(number, 1);
    c->state = MODMASTState::Open;
    modplSetBaud(&c->link, static_cast<uint32_t>(s->baud));
    const modplControlRecord control{s->fixed_timeout_ms, 0, s->line_framing};
    modplSetControl(&c->link, &control);
    return;
  }
  // A failed open is closed too, because the port object may still hold its channel.
  modplClose(&c->link);
  // With 2 retries left, a port that keeps failing is tried three times: the count goes 2, 1, 0
  // through two RetryWaits, and the third failure starts the Holdoff. A successful open does not
  // refill the count; the end of a Holdoff and the start of the task do.
  if (c->retries > 0) {
    c->retry_start = now();
    c->state = MODMASTState::RetryWait;
  } else {
    c->holdoff_start = now();
    c->state = MODMASTState::Holdoff;
  }
}

// Advances one state step per request for this connection; no timer drives it. The request that
// finds a wait over only moves the state to Closed and is itself answered as not opened, and the
// next one tries the port.
void service_connection(MODMASTSettings* s, uint32_t number) {
  MODMASTConnection* c = &s->connections[number];
  c->last_use = now();
  switch (c->state) {
    case MODMASTState::Open:
      if (!valid_and_in_use(number)) close_connection(c, number);
      break;
    case MODMASTState::Closed:
      if (valid_and_in_use(number)) open_connection(s, c, number);
      break;
    case MODMASTState::RetryWait:
      if (elapsed_more_than(c->retry_start, MODMAST_RETRY_WAIT_MS)) {
        --c->retries;
        c->state = MODMASTState::Closed;
      }
      break;
    case MODMASTState::Holdoff:
      if (elapsed_more_than(c->holdoff_start, MODMAST_HOLDOFF_MS)) {
        c->retries = MODMAST_RETRIES;
        c->state = MODMASTState::Closed;
      }
      break;
    default: close_connection(c, number); break;
  }
}

// The framework lock is held while the callback runs, so the callback must not wait for a thread
// that needs that lock. A request without a result function simply gets no answer.
void report(const MODMASTRequest& r, MODMASTResult* result) {
  if (r.result == nullptr) return;
  FrameworkLock lock;
  r.result(result);
}

// Sends the transaction on an open connection and takes its reply.
void exchange(MODMASTSettings* s, MODMASTQueue* q, MODMASTConnection* c, const MODMASTTransaction& t,
              MODMASTResult* result) {
  modplPdu request;
  request.flags = t.operation == 1 ? MODPL_OP_WRITE : MODPL_OP_READ;
  // The single flag counts for writes only; on a read the bit is ignored.
  if (t.operation == 1 && (t.single & 1u) != 0) request.flags |= MODPL_SINGLE;
  request.table = t.table;
  request.start = t.start;
  request.count = t.count;
  request.items = s->request.data();
  request.capacity = static_cast<uint16_t>(s->request.size());
  const int sent = modplPut(&c->link, t.unit, &request);
  // Anything but 1 is a failure, and every failure other than a broken connection is counted as a
  // time-out. CommError is only a mark here, which serve resolves after the result has been
  // reported.
  if (sent != 1) {
    ++q->counters.tx_failures;
    if (sent == MODPL_BROKEN)
      ++q->counters.tx_broken;
    else
      ++q->counters.tx_timeouts;
    result->success = 0;
    c->state = MODMASTState::CommError;
    return;
  }
  ++q->counters.tx_successes;
  // Set once the request is out and taken back below if no usable reply comes. An exception reply
  // leaves it at 1, so a callback must look at `exception` as well as `success`.
  result->success = 1;
  if (t.operation == 1 && t.unit == MODTL_BROADCAST) return;  // a broadcast gets no reply

  modplPdu reply;
  reply.items = s->reply.data();
  reply.capacity = static_cast<uint16_t>(s->reply.size());
  reply.count = t.count;
  const int got = modplGet(&c->link, &reply);
  const uint8_t function = request.function;
  // A slave refuses a request by echoing its function code with the top bit set: function 3 comes
  // back as 0x83. The exception code is then taken from the reply's `table` field, and the
  // connection stays usable because the exchange itself worked.
  if (got == 1 && (reply.function & MODPL_EXCEPTION_BIT) != 0 &&
      (reply.function & static_cast<uint8_t>(~MODPL_EXCEPTION_BIT)) == function) {
    ++q->counters.rx_successes;
    result->exception = 1;
    result->exception_code = static_cast<uint8_t>(reply.table);
    return;
  }
  // A reply must match the request in function and length. The start address is compared for
  // writes only, since a Modbus read reply does not carry one. A well-formed frame that fails this
  // test counts as out of sync, not as a time-out.
  if (got == 1 && reply.function == function && reply.received_length == request.expected_length &&
      (t.operation != 1 || reply.start == request.start)) {
    ++q->counters.rx_successes;
    result->received = reply.count;
    // Points into the task's one reply buffer, which the next transaction overwrites, so the
    // callback must copy what it wants to keep.
    result->items = s->reply.data();
    return;
  }
  ++q->counters.rx_failures;
  if (got == 1)
    ++q->counters.rx_out_of_sync;
  else if (got == MODPL_BROKEN)
    ++q->counters.rx_broken;
  else
    ++q->counters.rx_timeouts;
  result->success = 0;
  c->state = MODMASTState::CommError;
}

// Takes one request from its fill-in callback to its report. Both callbacks run on the task's
// thread, so a slow one holds up every connection of this queue.
void serve(MODMASTSettings* s, MODMASTQueue* q, const MODMASTRequest& r) {
  MODMASTTransaction t;
  t.module = r.module;
  // The request callback puts the values of a write straight into this buffer, and exchange sends
  // from the same one.
  t.items = s->request.data();
  if (r.request != nullptr) {
    FrameworkLock lock;
    r.request(&t);
  }
  // The callback has withdrawn the request: nothing is sent or counted, and the result function is
  // not called.
  if (t.connection == MODMAST_NOTHING_TO_SEND) return;
  MODMASTResult result;
  result.module = r.module;
  result.request_id = r.id;
  result.table = t.table;
  result.start = t.start;
  // No such connection, or a read the reply buffer cannot hold: refused.
  if (t.connection > MODMAST_CONNECTIONS || (t.operation == 0 && t.count > MODMAST_REPLY_ITEMS) ||
      t.count > MODMAST_REQUEST_ITEMS) {
    ++q->counters.tx_failures;
    report(r, &result);
    return;
  }
  // A device set for tests replaces the whole connection and wire part, so neither connection
  // states nor queue counters change on this path.
  if (const MODMASTDeviceFn device = device_seam.load()) {
    device(t, &result, s->reply.data());
    report(r, &result);
    return;
  }
  const uint32_t number = t.connection;
  service_connection(s, number);
  // service_connection looks only at the connection addressed, so this sweep is what closes
  // another open one after its configuration is withdrawn.
  for (uint32_t n = 0; n < MODMAST_CONNECTIONS; ++n)
    if (s->connections[n].open && !valid_and_in_use(n)) close_connection(&s->connections[n], n);
  MODMASTConnection* c = &s->connections[number];
  ++c->transactions;
  if (!c->open) {
    ++q->counters.tx_failures;
    ++q->counters.not_opened;
    report(r, &result);
    return;
  }
  exchange(s, q, c, t, &result);
  report(r, &result);
  // After an error a serial port stays open and goes back to Open, while any other connection is
  // closed and opened afresh by its next request. This comes after the report, so the callback
  // runs before the link goes down.
  if (c->state == MODMASTState::CommError) {
    if (number >= MODMAST_SERIAL_CONNECTIONS)
      close_connection(c, number);
    else
      c->state = MODMASTState::Open;
  }
}

const char* state_name(MODMASTState state) {
  switch (state) {
    case MODMASTState::Closed: return "Closed";
    case MODMASTState::Open: return "Open";
    case MODMASTState::RetryWait: return "RetryWait";
    case MODMASTState::CommError: return "CommError";
    case MODMASTState::Broken: return "Broken";
    case MODMASTState::Holdoff: return "Holdoff";
  }
  return "Unknown";
}

// The settings of the running tasks, for the status printout.
std::array<std::atomic<MODMASTSettings*>, MODMAST_QUEUES> running_settings{};

}  // namespace

// The pointer is kept, not the table, so the table must outlive its use. Null goes back to the
// options module.
void MODMAST_set_options(const MODMASTOptions* o) { test_options.store(o); }
void MODMAST_set_tick_source(MODMASTTickFn tick) { tick_source.store(tick); }

// Belongs before any task begins. A task already running would lose its slot: it would go on, but
// adds to its queue would be refused.
void MODMASTInit() {
  for (auto& p : queueEntryPtrs) p.store(nullptr);
}

// Returns 0 when queued and 1 when refused: null request, no task on that queue, or queue full.
// The request is copied, so the caller's may go away, but its callbacks must stay valid until the
// answer. The order kept is all one-shot requests first, then all polling ones, each kind in order
// of arrival.
int MODMASTQAdd(const MODMASTRequest* request, int queue_index) {
  if (request == nullptr) return 1;
  Privileged section;
  MODMASTQueue* q = queue_at(queue_index);
  if (q == nullptr || q->polling + q->one_shot >= MODMAST_QUEUE_DEPTH || q->free == nullptr) return 1;
  MODMASTNode* node = q->free;
  q->free = node->next;
  node->request = *request;
  node->next = nullptr;
  if (q->head == nullptr) {
    q->head = q->tail = node;
  } else if (request->kind == MODMAST_POLLING) {
    q->tail->next = node;
    // Polling requests go last whatever is queued, so this case needs no look at the counts.
    q->tail = node;
  } else if (q->one_shot == 0) {
    node->next = q->head;
    q->head = node;
  } else if (q->polling == 0) {
    q->tail->next = node;
    q->tail = node;
  } else {
    // After the last one-shot request, before the first polling one.
    MODMASTNode* last = q->head;
    while (last->next != nullptr && last->next->request.kind != MODMAST_POLLING) last = last->next;
    // With O1 O2 P1 P2 queued, O3 lands between O2 and P1. The tail needs no change, because at
    // least one polling request follows.
    node->next = last->next;
    last->next = node;
  }
  if (request->kind == MODMAST_POLLING) {
    ++q->polling;
    ++q->counters.polling_adds;
  } else {
    ++q->one_shot;
    ++q->counters.one_shot_adds;
  }
  ++q->counters.adds;
  return 0;
}

// Takes out the first request of the module and no more, so a module with several queued must call
// until it gets 1. The removed request's result function is not called, and one the task has
// already taken is not found.
int MODMASTQFindAndRemove(uint16_t module, int queue_index) {
  Privileged section;
  MODMASTQueue* q = queue_at(queue_index);
  if (q == nullptr) return 1;
  for (MODMASTNode* n = q->head; n != nullptr; n = n->next) {
    if (n->request.module != module) continue;
    remove_node(q, n);
    return 0;
  }
  return 1;
}

// 0 means that no task serves the queue. Numbering starts again with each task, because
// build_queue resets it.
uint32_t MODMASTGetNextRequestId(int queue_index) {
  Privileged section;
  MODMASTQueue* q = queue_at(queue_index);
  if (q == nullptr) return 0;
  return ++q->request_id;
}

MODMASTCounters MODMAST_counters(int queue_index) {
  Privileged section;
  const MODMASTQueue* q = queue_at(queue_index);
  return q != nullptr ? q->counters : MODMASTCounters{};
}

// Sets only what open_connection later reads, so it belongs before the task begins. The third
// argument is ignored, a null port name becomes empty, and a long one is cut to fit.
void MODMASTInstall(MODMASTSettings* s, const char* port_name, int32_t, int32_t baud, int32_t fixed_timeout_ms,
                    int32_t line_framing) {
  s->baud = baud;
  s->fixed_timeout_ms = fixed_timeout_ms;
  s->line_framing = line_framing;
  std::snprintf(s->port_name, sizeof s->port_name, "%s", port_name == nullptr ? "" : port_name);
}

void MODMASTSetDonePtr(MODMASTSettings* s, std::atomic<int16_t>* done) {
  // Cleared before the task can see it, so a flag left at 1 by an earlier run does not end the new
  // one at once. The flag must outlive the task.
  if (done != nullptr) done->store(0);
  s->done = done;
}

void MODMAST_set_device(MODMASTDeviceFn device) { device_seam.store(device); }

// Returns the queue index that MODMAST_task_end needs, or -1 when the handle has no queue or the
// queue has a task. A refusal raises the done flag and signals "stopped", so a waiting starter
// sees the same signs as after a normal end.
int MODMAST_task_begin(MODMASTSettings* s) {
  const int index = options().queue_index(s->comm_handle);
  if (index < 0 || index >= static_cast<int>(MODMAST_QUEUES) || queue_at(index) != nullptr) {
    if (s->done != nullptr) s->done->store(1);
    options().signal_event(s->comm_handle, MODMAST_EVENT_STOPPED);
    return -1;
  }
  build_queue(s);
  options().signal_event(s->comm_handle, MODMAST_EVENT_STARTED);
  for (uint32_t n = 0; n < MODMAST_CONNECTIONS; ++n) {
    s->connections[n].state = MODMASTState::Closed;
    s->connections[n].retries = MODMAST_RETRIES;
    s->connections[n].open = 0;
  }
  s->polling_turn = true;
  running_settings[static_cast<std::size_t>(index)].store(s);
  // Published only after the queue is built and the connections are reset, since adds can come
  // from other threads from here on.
  queueEntryPtrs[static_cast<std::size_t>(index)].store(&s->queue);
  options().register_task(s->comm_handle);
  return index;
}

bool MODMAST_task_turn(MODMASTSettings* s) {
  MODMASTQueue* q = &s->queue;
  MODMASTRequest r;
  const bool taken = take_next(q, s->polling_turn, &r);
  // The turn passes even when nothing was taken. Without that, a polling turn with only one-shot
  // requests queued would repeat for ever.
  s->polling_turn = !s->polling_turn;
  if (taken) serve(s, q, r);
  return taken;
}

bool MODMAST_task_idle(MODMASTSettings* s) { return queue_empty(&s->queue); }

void MODMAST_task_end(MODMASTSettings* s, int index, bool wait) {
  MODMASTQueue* q = &s->queue;
  for (uint32_t n = 0; n < MODMAST_CONNECTIONS; ++n) close_connection(&s->connections[n], n);
  options().unregister_task(s->comm_handle);
  // From here new adds find no queue and get 1, so the emptying loop below cannot be kept going by
  // callers that add again from their result function.
  queueEntryPtrs[static_cast<std::size_t>(index)].store(nullptr);
  running_settings[static_cast<std::size_t>(index)].store(nullptr);
  if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(MODMAST_END_WAIT_MS));
  // What is left is answered as failed.
  for (;;) {
    MODMASTRequest r;
    {
      // Only the copy and the removal are done inside the section; the scope ends before report,
      // so the callback runs outside it. The break leaves the section too, through the destructor.
      Privileged section;
      if (q->head == nullptr) break;
      r = q->head->request;
      remove_node(q, q->head);
    }
    MODMASTResult result;
    result.module = r.module;
    result.request_id = r.id;
    report(r, &result);
  }
  options().signal_event(s->comm_handle, MODMAST_EVENT_STOPPED);
}

void MODMASTMain(MODMASTSettings* s) {
  const int index = MODMAST_task_begin(s);
  if (index < 0) return;
  while (!is_done(s)) {
    // Pauses only when both kinds are absent. A turn that finds nothing of its kind goes straight
    // on to the other.
    if (MODMAST_task_idle(s)) {
      PROT_PauseUnlessDone(s->done, MODMAST_EMPTY_WAIT_MS);
      continue;
    }
    MODMAST_task_turn(s);
  }
  MODMAST_task_end(s, index, true);
}

void MODMASTDumpDebugTerm() {
  for (std::size_t i = 0; i < MODMAST_QUEUES; ++i) {
    MODMASTSettings* s = running_settings[i].load();
    // Queues without a running task are passed over, so the printout can be called at any stage.
    if (queue_at(static_cast<int>(i)) == nullptr || s == nullptr) continue;
    const MODMASTCounters c = MODMAST_counters(static_cast<int>(i));
    CON_printf("\nModbus Master Communications Status - Queue %d\n", static_cast<int>(i));
    CON_printf("-------------------------------------------------\n");
    CON_printf("adds      = %6d removes    = %6d\n", static_cast<int>(c.adds), static_cast<int>(c.removes));
    CON_printf("one shot  = %6d polling    = %6d\n", static_cast<int>(c.one_shot_adds),
               static_cast<int>(c.polling_adds));
    CON_printf("Tx: Succ  = %6d Fail       = %6d\n", static_cast<int>(c.tx_successes), static_cast<int>(c.tx_failures));
    CON_printf("Rx: Succ  = %6d Fail       = %6d\n", static_cast<int>(c.rx_successes), static_cast<int>(c.rx_failures));
    CON_printf("TxTimeOut = %6d BrokenConn = %6d NotOpened = %6d\n", static_cast<int>(c.tx_timeouts),
               static_cast<int>(c.tx_broken), static_cast<int>(c.not_opened));
    CON_printf("RxTimeOut = %6d BrokenConn = %6d OutOfSync = %6d\n", static_cast<int>(c.rx_timeouts),
               static_cast<int>(c.rx_broken), static_cast<int>(c.rx_out_of_sync));
    for (uint32_t n = 0; n < MODMAST_CONNECTIONS; ++n) {
      const MODMASTConnection& con = s->connections[n];
      if (!con.open) continue;
      const MMO_ConnectionStatus* status = options().connection_status(n);
      CON_printf("Con%d: %25s valid %d inUse %d state %9s\n%31s retryCnt %2d transCount %6d\n", static_cast<int>(n),
                 con.port, status != nullptr ? static_cast<int>(status->valid) : 0,
                 status != nullptr ? static_cast<int>(status->in_use) : 0, state_name(con.state), "",
                 static_cast<int>(con.retries), static_cast<int>(con.transactions));
      if (con.state == MODMASTState::Holdoff)
        CON_printf("       Holdoff period expires in %d seconds\n",
                   static_cast<int>((MODMAST_HOLDOFF_MS - (now() - con.holdoff_start)) / 1000));
    }
  }
}

// Zeroes the statistics only. Queued requests and the counts that limit the queue stay, since they
// describe what is still in the list.
void MODMASTInitDebugTerm() {
  Privileged section;
  for (std::size_t i = 0; i < MODMAST_QUEUES; ++i)
    if (MODMASTQueue* q = queue_at(static_cast<int>(i))) q->counters = MODMASTCounters{};
}
