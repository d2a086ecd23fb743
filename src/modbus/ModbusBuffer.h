#pragma once
// The byte buffer every request and reply is built and parsed in.  Gets read at the cursor
// without moving it: parsers read a value, then Seek past it.

#include "modbus/ModbusTypes.h"

#include <memory>

enum TSeekMode { smBufStart, smBufEnd, smPriorByte, smNextByte, smPriorWord, smNextWord };

class TModbusBuffer
{
public:
    explicit TModbusBuffer(int capacity);
    TModbusBuffer(const TModbusBuffer &) = delete;
    TModbusBuffer &operator=(const TModbusBuffer &) = delete;

    int Capacity() const { return FCapacity; }
    int Position() const { return FCur; }
    void SetPosition(int value);
    int Size() const { return FPeak; }
    void SetSize(int value);
    const Byte *StartPtr() const { return FStart.get(); }
    Byte *StartPtr() { return FStart.get(); }

    void PutByte(Byte data);
    void PutWordHiLo(Word data); // high byte first: Modbus order
    void PutWordLoHi(Word data); // low byte first: only the RTU CRC
    void PutBlock(const void *buffer, int blockSize);

    Byte GetByte() const;
    Word GetWordHiLo() const;
    Word GetWordLoHi() const;
    void GetBlock(void *buffer, int blockSize) const;

    void Seek(TSeekMode mode);

    // Error checks over the bytes from the start up to the cursor.
    Word CRC16() const;
    Byte LRC8() const;

    // The bytes from the start to the peak.
    QByteArray ToByteArray() const;

private:
    void CheckSpace(int count) const;
    void Advance(int count);

    int FCapacity;
    int FCur = 0;  // cursor, as an index from the start
    int FPeak = 0; // one past the highest byte written
    std::unique_ptr<Byte[]> FStart;
};

// The standard Modbus CRC-16 (reflected 0xA001, initial 0xFFFF) and LRC of a byte range.
Word ModbusCRC16(const Byte *data, int count);
Byte ModbusLRC8(const Byte *data, int count);
