// The exceptions by which the device procedures and the window's commands report an ending that
// the services' own exceptions do not tell in full. Fixed codes and texts. A stopped write carries
// the text of what stopped it, and the cause itself stays attached as the nested exception (the
// window looks there for an answer of the module); a lost interface is told as itself, without
// what the command met after the loss.
//
// | class                  | code   | display text                                          |
// |------------------------|--------|-------------------------------------------------------|
// | WriteStoppedException  | 0x5001 | "Write stopped: <item> ... written before it ..."     |
// | InterfaceLostException | 0x5002 | "Connection to the interface lost: <port>" (a stopped |
// |                        |        | write adds its record on the next line)               |
// | ProcedureGivenUpException | 0x5003 | the same, for a command that did not end by itself |
// | KeyNotChangedException | 0x5004 | "Key not changed: <what the module answered>"        |
// | KeyMayHaveChangedException | 0x5005 | "Key may have changed: <why nothing tells>"   |
// | UnclearAnswerException | 0x5006 | "Outcome unknown, the write may have reached the     |
// |                        |        | module: <what the answer said>"                       |
// | AnotherModuleException | 0x5007 | "Another module: <the serial number it holds>"        |
// | ShortAnswerException   | 0x5008 | "Answer too short: <what answered how many bytes>"    |
// | ConnectionEndedException | 0x5009 | "Connection to the module ended: <what came      |
// |                        |        | before>; ..."                                          |
// | NotASerialNumberException | 0x500A | "Not a serial number: <what the module answered>" |
#pragma once

#include <Poco/Exception.h>

#include <exception>
#include <string>

namespace talvo {

// A write ended at one of its items; the message names the item, what went wrong and the items
// written before it.
POCO_DECLARE_EXCEPTION_CODE(, WriteStoppedException, Poco::Exception, 0x5001)
// The port closed while a command ran on it; the message names the port (and, for a stopped write,
// what it wrote before).
POCO_DECLARE_EXCEPTION_CODE(, InterfaceLostException, Poco::Exception, 0x5002)
// The port closed and the command was not waited for any longer: it runs on by itself, and its
// results are not taken.
POCO_DECLARE_EXCEPTION_CODE(, ProcedureGivenUpException, InterfaceLostException, 0x5003)
// The module answered a new access key without taking it; the message tells what it answered.
POCO_DECLARE_EXCEPTION_CODE(, KeyNotChangedException, Poco::Exception, 0x5004)
// The new access key went out and nothing tells whether the module took it: it may hold the new key
// or still the one before; the message says so with what ended the write.
POCO_DECLARE_EXCEPTION_CODE(, KeyMayHaveChangedException, Poco::Exception, 0x5005)
// The module answered a write with success, but the rest of its answer does not say that it did
// that write: it may hold the new value or still the one before.
POCO_DECLARE_EXCEPTION_CODE(, UnclearAnswerException, Poco::Exception, 0x5006)
// A write was to put a serial number or an FDSK that went into a module before into this one (the
// same one, maybe), which it may do only with the user's word: it stopped before it wrote anything.
POCO_DECLARE_EXCEPTION_CODE(, AnotherModuleException, Poco::Exception, 0x5007)
// A module's answer is too short to hold what it must; the message names what was asked and how
// many bytes came.
POCO_DECLARE_EXCEPTION_CODE(, ShortAnswerException, Poco::Exception, 0x5008)
// The transport connection on which a write was authorised ended before the write was done: the
// module grants its access for that connection only, so nothing more was written. The message
// says what came before the end.
POCO_DECLARE_EXCEPTION_CODE(, ConnectionEndedException, Poco::Exception, 0x5009)
// A module answered the read of its serial number with something that is none (not six bytes): its
// serial number is not known. The message says what came back.
POCO_DECLARE_EXCEPTION_CODE(, NotASerialNumberException, Poco::Exception, 0x500A)

// Whether the failure, or one it was caused by, says that a write went out and its outcome is not
// known (the services' WriteOutcomeUnknownException and CancelledAfterWriteException, and an answer
// that does not tell, UnclearAnswerException): such a write is told neither as done nor as not
// done.
bool isOutcomeUnknown(const Poco::Exception& failure);

// The text of a failure as the write log and the messages give it: the display text of a Poco
// exception, the what() text of a standard one, "Unknown exception" for any other.
std::string failureText(const std::exception_ptr& failure);

}  // namespace talvo
