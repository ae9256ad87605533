// ModuleAnswers: the checks of what a module answers to the commands of its production interface
// (object type 0xC388) and of its security object (object type 17), and the production version.
// Each takes the bytes as they came from the bus and either returns what they mean or throws:
// Poco::Exception (or one derived from it) with the texts below, or std::out_of_range when the
// answer is too short. They hold no state and touch no port, so ItemOperations and the fuzz target
// share them.
#pragma once

#include <string>
#include <vector>

namespace talvo::answers {

using Bytes = std::vector<unsigned char>;

// The answer to a production item command begins with the item number, high byte first; the rest
// is the item's data. A different number: "<command> failed (prod item=<sent>): Invalid response
// (prod item=<received>)" with command CMD_READ or CMD_INDIVIDUALIZE.
Bytes productionItemData(const std::string& command, unsigned short item, const Bytes& response);

// The answer to a production authorisation command begins with the command byte, else
// "CMD_AUTHERIZE failed (cmd=<sent>): Invalid response (cmd=<received>)".
void checkAuthorizeAnswer(unsigned char command, const Bytes& response);

// The lock state is the second byte of the answer (0 unlocked).
unsigned char fdskLockState(const Bytes& response);

// An FDSK write (command 2) or lock (command 1) counts only with return code 0 and an answer whose
// first byte is the command. Another return code is a refusal: "Write FDSK failed (return code
// <code>)" or "Lock FDSK failed (return code <code>)". Return code 0 without that first byte does
// not tell whether the module did it: UnclearAnswerException "... Write FDSK answered return code 0
// with the echo <byte> in place of <command>" (or "without its echo <command>").
void checkFdskCommandAnswer(unsigned char command, unsigned char returnCode, const Bytes& response);

// The production version: the first two bytes, big-endian.
unsigned short productionVersion(const Bytes& data);

}  // namespace talvo::answers
