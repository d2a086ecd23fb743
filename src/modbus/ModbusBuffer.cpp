/*
 * Implements a fixed-capacity byte buffer with a cursor and a peak, together with the two Modbus
 * checksums. Puts check the space, store at the cursor and let Advance move it and raise the peak,
 * while Gets read at the cursor and leave moving it to Seek. The cursor stays between 0 and the
 * peak, and the peak never exceeds the capacity; a request that would break this throws
 * ERodEvadError before anything changes. The checksums cover the bytes before the cursor, so the
 * cursor must stand at the end of the data when they are taken.
 */
#include "modbus/ModbusBuffer.h"

#include "modbus/RodEvadError.h"

#include <array>
#include <cstring>

namespace {

// Table of the reflected polynomial 0xA001, built once at compile time.
constexpr std::array<Word, 256> MakeCrcTable()
{
    std::array<Word, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        // One step per bit of the index. Entry 1 goes 0xA001, 0xF001, 0xD801, 0xCC01, 0xC601,
        // 0xC301, 0xC181 and ends as 0xC0C1.
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        t[i] = Word(crc);
    }
    return t;
}
constexpr std::array<Word, 256> CrcTable = MakeCrcTable();

} // namespace

Word ModbusCRC16(const Byte *data, int count)
{
    // With a count of 0 this initial value is returned unchanged.
    unsigned crc = 0xFFFF;
    for (int i = 0; i < count; ++i)
        crc = CrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return Word(crc);
}

Byte ModbusLRC8(const Byte *data, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += data[i];
    // The negated sum makes all bytes plus the LRC add up to 0 modulo 256. For 01 03 00 00 00 0A
    // the sum is 0x0E and the LRC 0xF2.
    return Byte(-sum & 0xFF);
}

// A negative capacity counts as 0. FCapacity is declared before FStart and so is already set when
// the array is sized.
TModbusBuffer::TModbusBuffer(int capacity) : FCapacity(capacity < 0 ? 0 : capacity), FStart(new Byte[size_t(FCapacity) + 1])
{
    std::memset(FStart.get(), 0, size_t(FCapacity) + 1);
}

void TModbusBuffer::SetPosition(int value)
{
    if (value == FCur)
        return;
    if (value < 0 || value > FPeak)
        throw ERodEvadError(QStringLiteral("Buffer position is invalid (%1)").arg(value));
    FCur = value;
}

// Growing exposes whatever the storage holds, zeros if never written; shrinking pulls the cursor
// back to the new peak.
void TModbusBuffer::SetSize(int value)
{
    if (value == FPeak)
        return;
    if (value < 0 || value > FCapacity)
        throw ERodEvadError(QStringLiteral("Buffer size is invalid (%1)").arg(value));
    FPeak = value;
    if (FCur > FPeak)
        FCur = FPeak;
}

void TModbusBuffer::CheckSpace(int count) const
{
    // The limit is the capacity, not the peak, for Gets as well. A Get beyond the peak therefore
    // returns stored leftovers instead of throwing.
    if (FCapacity - FCur < count)
        throw ERodEvadError(QStringLiteral("There is not enough space in the buffer to perform the requested action"));
}

void TModbusBuffer::Advance(int count)
{
    FCur += count;
    // Overwriting earlier bytes leaves the peak alone, so patching a field does not shorten the
    // contents.
    if (FCur > FPeak)
        FPeak = FCur;
}

void TModbusBuffer::PutByte(Byte data)
{
    CheckSpace(1);
    FStart[FCur] = data;
    Advance(1);
}

void TModbusBuffer::PutWordHiLo(Word data)
{
    CheckSpace(2);
    FStart[FCur] = Byte(data >> 8);
    FStart[FCur + 1] = Byte(data);
    Advance(2);
}

void TModbusBuffer::PutWordLoHi(Word data)
{
    CheckSpace(2);
    FStart[FCur] = Byte(data);
    FStart[FCur + 1] = Byte(data >> 8);
    Advance(2);
}

void TModbusBuffer::PutBlock(const void *buffer, int blockSize)
{
    // Returns before memcpy, so an empty block may come with a null pointer.
    if (blockSize <= 0)
        return;
    CheckSpace(blockSize);
    std::memcpy(FStart.get() + FCur, buffer, size_t(blockSize));
    Advance(blockSize);
}

Byte TModbusBuffer::GetByte() const
{
    CheckSpace(1);
    return FStart[FCur];
}

Word TModbusBuffer::GetWordHiLo() const
{
    CheckSpace(2);
    return Word((FStart[FCur] << 8) | FStart[FCur + 1]);
}

Word TModbusBuffer::GetWordLoHi() const
{
    CheckSpace(2);
    return Word(FStart[FCur] | (FStart[FCur + 1] << 8));
}

void TModbusBuffer::GetBlock(void *buffer, int blockSize) const
{
    if (blockSize <= 0)
        return;
    CheckSpace(blockSize);
    std::memcpy(buffer, FStart.get() + FCur, size_t(blockSize));
}

// Every move goes through SetPosition, so stepping before the start or past the peak throws and
// leaves the cursor where it was.
void TModbusBuffer::Seek(TSeekMode mode)
{
    switch (mode) {
    case smBufStart: SetPosition(0); break;
    case smBufEnd: SetPosition(FPeak); break;
    case smPriorByte: SetPosition(FCur - 1); break;
    case smNextByte: SetPosition(FCur + 1); break;
    case smPriorWord: SetPosition(FCur - 2); break;
    case smNextWord: SetPosition(FCur + 2); break;
    }
}

Word TModbusBuffer::CRC16() const
{
    return ModbusCRC16(FStart.get(), FCur);
}

Byte TModbusBuffer::LRC8() const
{
    return ModbusLRC8(FStart.get(), FCur);
}

QByteArray TModbusBuffer::ToByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(FStart.get()), FPeak);
}
