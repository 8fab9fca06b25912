// The alert service's e-mail hand-over: the alert e-mail built and posted
// to the e-mail task, and its outcome collected.
#include <array>
#include <cstdio>
#include <cstring>

#include "framework/evr.h"
#include "netmods/alert.h"
#include "netmods/email.h"

namespace {

constexpr uint16_t kOwner = 0x1345, kTag1 = 0x1346, kTag2 = 0x1347;
// Longest text taken from each of the three strings; the buffers hold one byte more for the NUL.
constexpr std::size_t kTagChars = 16;

// The service's request and its one body text (written here, then only by
// the e-mail task until its status leaves 1).
EmailRecord Alert_Email{};
std::array<char, 512> alert_body{};
// The record points to this list and the list points to the body, so both must outlive the call
// that posts them.
std::array<uint32_t, 1> alert_body_list{};

}  // namespace

// Rebuilds the one static record and body, so it must not run while an earlier alert is still
// posted. The outcome is not returned: alertEmail_CheckForDone reads it from the status word.
void alertEmail_PostMessage(uint16_t module, const AlertRequest& request) {
  std::array<char, kTagChars + 1> owner{}, tag1{}, tag2{};
  EMAIL_read_string(kOwner, owner.data(), owner.size());
  EMAIL_read_string(kTag1, tag1.data(), tag1.size());
  EMAIL_read_string(kTag2, tag2.data(), tag2.size());
  std::array<char, 32> time{};
  alert_ConvertTriggerTime(request.trigger_time, time.data(), 31);
  // The longest fields together need about 250 characters, so the 512-byte body takes them uncut.
  std::snprintf(alert_body.data(), alert_body.size(),
                "Message:%s\r\nTime:%s UTC\r\nPriority:%d\r\nOwner:%s\r\nTag1:%s\r\nTag2:%s\r\n",
                request.message.data(), time.data(), static_cast<int>(request.priority), owner.data(), tag1.data(),
                tag2.data());
  Alert_Email.fill(0);
  EMAIL_put_text(Alert_Email, EMAIL_FROM, EMAIL_ADDRESS_SIZE, request.email_from.data());
  EMAIL_put_text(Alert_Email, EMAIL_TO, EMAIL_ADDRESS_SIZE, request.destination.data());
  Alert_Email[EMAIL_FLAG] = 1;
  std::array<char, EMAIL_ADDRESS_SIZE + 32> subject{};
  std::snprintf(subject.data(), subject.size(), "[vistrel] ALERT At:%s", request.location.data());
  EMAIL_put_text(Alert_Email, EMAIL_SUBJECT, EMAIL_ADDRESS_SIZE, subject.data());
  alert_body_list[0] = EMAIL_reference(alert_body.data());
  EMAIL_put_u32(Alert_Email, EMAIL_BODY_LIST, EMAIL_reference(alert_body_list.data()));
  EMAIL_put_u16(Alert_Email, EMAIL_BODY_COUNT, 1);
  // The status is set after every other field, so the record is complete once it reads as posted.
  EMAIL_put_u32(Alert_Email, EMAIL_STATUS, EMAIL_POSTED);
  if (EMAIL_post(EMAIL_KIND_ALERT, &Alert_Email, 0) != 0) {
    // A refused post is stored as a failed status, so the next alertEmail_CheckForDone ends the
    // alert with ALERT_ERR_EMAIL.
    EMAIL_put_u32(Alert_Email, EMAIL_STATUS, EMAIL_FAILED);
    EVR_writeEventWithCurrentTime(30, 0, 0, &AnyStr_EmailExchangeError, module, &AnyStr_EmailSendFailed);
  }
}

int alertEmail_CheckForDone(int16_t* code) {
  const uint32_t status = EMAIL_get_u32(Alert_Email, EMAIL_STATUS);
  if (status != EMAIL_SENT && status != EMAIL_FAILED) return 0;
  *code = status == EMAIL_SENT ? ALERT_SENT : ALERT_ERR_EMAIL;
  // Each outcome is reported once: with the status idle again, a further poll answers 0 and leaves
  // the code untouched.
  EMAIL_put_u32(Alert_Email, EMAIL_STATUS, EMAIL_IDLE);
  return 1;
}
