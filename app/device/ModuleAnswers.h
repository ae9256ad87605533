// ModuleAnswers: the checks of what a module answers to the commands of its production interface
// (object type 0xC388) and of its security object (object type 17), and the production version.
// Each takes the bytes as they came from the bus and either returns what they mean or throws one
// of the program's own exceptions (Poco::Exception or one derived from it), never a standard one:
// an answer too short to hold what it must is ShortAnswerException; an answer to a command that
// changes the module which does not prove that the module did it is UnclearAnswerException (the
// module may hold the new value or still the one before). They hold no state and touch no port, so
// ItemOperations and the fuzz target share them.
#pragma once

#include <vector>

namespace talvo::answers {

using Bytes = std::vector<unsigned char>;

// The answer to CMD_READ begins with the item number, high byte first; the rest is the item's
// data. A different number: "CMD_READ failed (prod item=<sent>): Invalid response (prod
// item=<received>)".
Bytes productionItemData(unsigned short item, const Bytes& response);

// CMD_INDIVIDUALIZE counts only with an answer that begins with the item number: "CMD_INDIVIDUALIZE
// (prod item=<sent>) answered with the item number <received> in place of <sent>" (or "answered
// without its item number") does not tell whether the module took the data.
void checkIndividualizeAnswer(unsigned short item, const Bytes& response);

// The answer to a production authorisation command begins with the command byte. For the new key
// (command 1) any other answer does not tell whether the module took it: "CMD_AUTHERIZE (cmd=1)
// answered with the echo <received> in place of 1" (or "answered without its echo"). For the
// others it is a failure: "CMD_AUTHERIZE failed (cmd=<sent>): Invalid response (cmd=<received>)".
void checkAuthorizeAnswer(unsigned char command, const Bytes& response);

// The lock state is the second byte of the answer (0 unlocked).
unsigned char fdskLockState(const Bytes& response);

// An FDSK write (command 2) or lock (command 1) counts only with return code 0 and an answer whose
// first byte is the command. Another return code is a refusal: "Write FDSK failed (return code
// <code>)" or "Lock FDSK failed (return code <code>)". Return code 0 without that first byte does
// not tell whether the module did it: "Write FDSK answered return code 0 with the echo <byte> in
// place of <command>" (or "without its echo <command>").
void checkFdskCommandAnswer(unsigned char command, unsigned char returnCode, const Bytes& response);

// The production version: the first two bytes, big-endian.
unsigned short productionVersion(const Bytes& data);

// A serial number is six bytes; an answer of any other length tells none: NotASerialNumberException
// "the module answered with <n> bytes (<hex>); a serial number has 6 bytes".
Bytes serialNumber(const Bytes& data);

}  // namespace talvo::answers
