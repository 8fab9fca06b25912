#include "comms/modapp.h"


#include "comms/prot.h"
#include "framework/fwlock.h"

namespace {

bool is_done(const modappBuffer* b) { return PROT_IsDone(b->done); }

bool port_is_open(modplContext* ctx) { return ctx->tl.link.made && posIoIsOpen(&ctx->tl.link.port) != 0; }

void open_link(modappBuffer* b) {
  modplContext* ctx = b->pdu.get();
  // An open that fails is not an error here: the loop opens the port again.
  modplOpen(ctx, b->port_name, static_cast<uint32_t>(b->unit_id));
  modplSetBaud(ctx, static_cast<uint32_t>(b->baud));
  const modplControlRecord control{0, 0, b->line};
  modplSetControl(ctx, &control);
}

}  // namespace

void modappInstall(modappBuffer* b, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                   int32_t line) {
  PROT_StoreSettings(b, port_name, unit_id, baud, rx_timeout_ms, line);
}

void modappSetDonePtr(modappBuffer* b, std::atomic<int16_t>* done) { PROT_StoreDonePtr(b, done); }

void modappLastReceiveTime(modappBuffer* b, uint32_t out[3]) { modplLastReceiveTime(b->pdu.get(), out); }

void modappMain(modappBuffer* b) {
  modplContext* ctx = b->pdu.get();
  *ctx = modplContext{};
  modplInstall(ctx, MODPL_SLAVE);
  // Holding registers only.
  ctx->limits[MODPL_COILS].enabled = 0;
  ctx->limits[MODPL_DISCRETE_INPUTS].enabled = 0;
  ctx->limits[MODPL_INPUT_REGISTERS].enabled = 0;
  ctx->limits[MODPL_HOLDING_REGISTERS] = {MODPL_MAX_REGISTERS, 1};
  open_link(b);
  PROT_SetLastRXTimeFncPtr(b->port_name, PROT_MODBUS_RTU);
  modslvTransaction* t = b->transaction.get();
  modslvResetWindow(t);

  while (!is_done(b)) {
    t->request = modplPdu{};
    t->request.items = t->request_items.data();
    t->request.capacity = static_cast<uint16_t>(t->request_items.size());
    const int got = modplGet(ctx, &t->request);
    if (got == 1) {
      int send = 0;
      {
        FrameworkLock lock;
        send = modslvServiceRequest(t);
      }
      if (send) modplPut(ctx, static_cast<uint8_t>(b->unit_id), &t->response);
      continue;
    }
    // A port that is lost (or could not be opened) is opened again after a
    // pause rather than failing every receive at once.
    if (!is_done(b) && !port_is_open(ctx)) {
      modplClose(ctx);
      PROT_PauseUnlessDone(b->done, NAPP_REOPEN_PAUSE_MS);
      if (!is_done(b)) open_link(b);
    }
  }
  modplClose(ctx);
}
