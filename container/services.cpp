// The INT 1Ch service interface: the decoding both service handlers share, the two address
// services, and the basic handler that is in place whenever no music plays.
#include "container/services.h"

#include "core/keys.h"

volatile uint16_t MusicTicks;
plat::FarPtr SavedInt1CVector;

// AX - 1 negative (AX = 0, or 8001h..FFFFh) is service 0; zero is service 1.
bool DecodeAddressServices(plat::IsrRegs& regs) {
    regs.ax = uint16_t(regs.ax - 1);
    if (int16_t(regs.ax) < 0) {
        regs.ax = plat::DataSegment();
        regs.dx = plat::NearOffset(const_cast<uint16_t*>(&MusicTicks));
        return true;
    }
    if (regs.ax == 0) {
        regs.ax = plat::DataSegment();
        regs.dx = plat::NearOffset(const_cast<KeyStateRecord*>(&KeyState));
        return true;
    }
    return false;
}

// Services 2 to 4 do nothing while no music plays, so callers need no test of their own.
QUIB_SERVICE(BasicServiceHandler) {
    plat::EnableInterrupts();
    DecodeAddressServices(regs);
}
