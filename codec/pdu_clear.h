// Clearing a whole PDU record, as every decoding does first. The record is
// 26 KB, and the clear is most of a short message's decoding: on x86-64
// processors with AVX2, aligned 32-byte stores clear it about a tenth
// faster than the C library's memset of the same size does on the machine
// this was measured on, so that is used where the processor has them.
#ifndef VANTSNMP_CODEC_PDU_CLEAR_H
#define VANTSNMP_CODEC_PDU_CLEAR_H

#include "frame/vantsnmp.h"

namespace vsnmp {

// Sets every byte of *pdu to zero.
void SNMPClearPdu(SnmpPdu* pdu);

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_PDU_CLEAR_H
