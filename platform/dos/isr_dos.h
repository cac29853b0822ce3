// Interrupt entries for the DOS build: a few lines of assembly around a C++ body.
// See platform.h for what QUIB_IRQ and QUIB_SERVICE promise.
#pragma once
#include <stdint.h>

// The data segment, kept in the code segment by the start-up code so that an entry can
// find it with nothing but CS.
extern "C" uint16_t __quib_dgroup;

#define QUIB_DECLARE_ISR(Name) plat::FarPtr Name##Vector()

// Stack switch: if SS is not ours, move to the interrupt stack (a nested entry that finds
// SS already ours stays where it is). Old SS:ESP is kept on the new stack in both cases.
#define QUIB_ISR_ENTER_ASM                                                      \
    "    pushal\n"                                                              \
    "    pushw %ds\n    pushw %es\n    pushw %fs\n    pushw %gs\n"              \
    "    movw %cs:__quib_dgroup, %ax\n"                                         \
    "    movw %ax, %ds\n    movw %ax, %es\n"                                    \
    "    movw %ss, %bx\n    movl %esp, %ecx\n"                                  \
    "    cmpw %ax, %bx\n    je 1f\n"                                            \
    "    movw %ax, %ss\n    movl $__quib_istack_top, %esp\n"                    \
    "1:  pushw %bx\n    pushl %ecx\n    cld\n"

#define QUIB_ISR_LEAVE_ASM                                                      \
    "    popl %ecx\n    popw %bx\n"                                             \
    "    movw %bx, %ss\n    movl %ecx, %esp\n"

// The registers the entry saved, in reverse.
#define QUIB_ISR_RESTORE_ASM                                                    \
    "    popw %gs\n    popw %fs\n    popw %es\n    popw %ds\n"                  \
    "    popal\n"

#define QUIB_IRQ(Name)                                                          \
    extern "C" void Name();                                                     \
    extern "C" void Name##Body();                                               \
    asm(".pushsection .text\n.globl " #Name "\n" #Name ":\n"                    \
        QUIB_ISR_ENTER_ASM                                                      \
        "    calll " #Name "Body\n"                                             \
        QUIB_ISR_LEAVE_ASM                                                      \
        QUIB_ISR_RESTORE_ASM                                                    \
        "    iret\n.popsection\n");                                             \
    plat::FarPtr Name##Vector() { return {uint16_t(uintptr_t(&Name)), plat::CodeSegment()}; } \
    extern "C" void Name##Body()

// The service entry hands the caller's AX and DX to the body in a two-word record on the
// demo's stack and writes the body's AX and DX, and the data segment into BX and ES, into
// the saved frame before it restores it.
#define QUIB_SERVICE(Name)                                                      \
    extern "C" void Name();                                                     \
    extern "C" void Name##Body(plat::IsrRegs& regs);                            \
    asm(".pushsection .text\n.globl " #Name "\n" #Name ":\n"                    \
        "    pushw %si\n    pushw %di\n"                                        \
        "    movw %ax, %si\n    movw %dx, %di\n"                                \
        QUIB_ISR_ENTER_ASM                                                      \
        "    pushw %di\n    pushw %si\n"                                        \
        "    movzwl %sp, %eax\n    pushl %eax\n"                                \
        "    calll " #Name "Body\n"                                             \
        "    addl $4, %esp\n"                                                   \
        "    popw %si\n    popw %di\n"                                          \
        QUIB_ISR_LEAVE_ASM                                                      \
        "    movw %sp, %bp\n"                                                   \
        "    movw %si, %ss:36(%bp)\n" /* EAX slot of pushal */                  \
        "    movw %di, %ss:28(%bp)\n" /* EDX */                                 \
        "    movw %cs:__quib_dgroup, %ax\n"                                     \
        "    movw %ax, %ss:24(%bp)\n" /* EBX */                                 \
        "    movw %ax, %ss:4(%bp)\n"  /* ES */                                  \
        QUIB_ISR_RESTORE_ASM                                                    \
        "    popw %di\n    popw %si\n"                                          \
        "    iret\n.popsection\n");                                             \
    plat::FarPtr Name##Vector() { return {uint16_t(uintptr_t(&Name)), plat::CodeSegment()}; } \
    extern "C" void Name##Body(plat::IsrRegs& regs)
