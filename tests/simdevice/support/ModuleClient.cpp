/*
 * Drives the simulated module from the test thread: each send first drains the journal, hands the
 * telegram to the module, waits until it is idle and returns only what the module wrote since. The
 * journal cursor _seen makes each sent telegram reported once, and the client's 4-bit sequence
 * counter is reset by connect and advanced by each call.
 */
#include "ModuleClient.h"

#include <gtest/gtest.h>

namespace talvo::test {

ModuleClient::ModuleClient(SimulatedModule& module, unsigned short address)
    : _module(module)
    , _address(address)
{
}

std::vector<CemiLData> ModuleClient::send(const Bytes& tpdu, unsigned short source)
{
    return sendTelegram(
        CemiLData::make(CemiLData::Request, source, _module.getIndividualAddress(), false, tpdu).encode());
}

std::vector<CemiLData> ModuleClient::sendTelegram(const Bytes& cemiLData)
{
    // Drains what timers sent earlier, so the result holds only the answers to this telegram.
    sentSince();
    _module.receive(cemiLData);
    EXPECT_TRUE(_module.waitIdle());
    return sentSince();
}

std::vector<CemiLData> ModuleClient::sentSince()
{
    const std::vector<JournalEntry> journal = _module.getJournal();
    std::vector<CemiLData> sent;
    // Entries marked received are the module's own inputs and are skipped.
    for (std::size_t i = _seen; i < journal.size(); ++i) {
        if (journal[i].received)
            continue;
        const std::optional<CemiLData> telegram = CemiLData::parse(journal[i].bytes);
        EXPECT_TRUE(telegram) << "the module sent a malformed telegram";
        if (telegram)
            sent.push_back(*telegram);
    }
    _seen = journal.size();
    return sent;
}

void ModuleClient::connect()
{
    EXPECT_TRUE(send({tpdu::Connect}, _address).empty());
    _sequence = 0;
}

void ModuleClient::disconnect()
{
    EXPECT_TRUE(send({tpdu::Disconnect}, _address).empty());
}

std::optional<ModuleClient::Bytes> ModuleClient::call(const Bytes& apdu)
{
    const unsigned char sequence = _sequence;
    // The next number wraps at 16: after 15 comes 0.
    _sequence = static_cast<unsigned char>((_sequence + 1) & 0x0F);
    const std::vector<CemiLData> sent = send(tpdu::connected(sequence, apdu), _address);
    if (sent.empty() || sent.front().tpdu != Bytes{tpdu::ack(sequence)}) {
        ADD_FAILURE() << "no T_ACK for the request " << int(sequence);
        return std::nullopt;
    }
    // Only the T_ACK came: the module carried out the request without answering it.
    if (sent.size() == 1)
        return std::nullopt;
    EXPECT_EQ(sent.size(), 2u);
    const CemiLData& answer = sent[1];
    EXPECT_TRUE(tpdu::isConnectedData(answer.tpdu));
    // The answer is acknowledged with its own sequence number so the module does not repeat it.
    EXPECT_TRUE(send({tpdu::ack(tpdu::sequenceOf(answer.tpdu))}, _address).empty());
    return apduOf(answer);
}

std::optional<ModuleClient::Bytes> ModuleClient::callConnectionless(const Bytes& apdu)
{
    const std::vector<CemiLData> sent = send(apdu, _address);
    if (sent.empty())
        return std::nullopt;
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(tpdu::isUnnumberedData(sent.front().tpdu));
    return apduOf(sent.front());
}

ModuleClient::Bytes ModuleClient::apduOf(const CemiLData& telegram)
{
    Bytes apdu = telegram.tpdu;
    // Keeps only the low two bits of the first byte: a first byte of 0x43 becomes 0x03.
    if (!apdu.empty())
        apdu[0] &= 0x03;
    return apdu;
}

}  // namespace talvo::test
