// Into a part program and back: the stack switch, the far-return entry and PartExit, the
// terminate address DOS jumps to when the child ends. The shell's stack is kept in the code
// segment, the only segment PartExit can count on (DS and SS are the child's then).
    .code16
    .text

    .globl PartEnter
PartEnter:
    // everything the C++ caller expects back, on the shell's own stack
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %es
    pushw %fs
    pushw %gs
    cli
    movw %ss, %cs:SavedShellSs
    movl %esp, %cs:SavedShellSp
    movl %ebp, %cs:SavedShellBp
    sti
    movw PartEntrySs, %ax
    movzwl PartEntrySp, %edx
    movw PartEntryCs, %bx
    movw PartEntryIp, %cx
    movw PartBlock, %si
    cli
    movw %ax, %ss
    movl %edx, %esp
    sti
    // the entry address goes on the child's stack (the 4 bytes below its initial SP) and a
    // far return takes it, so the child starts with SP at its initial value
    pushw %bx
    pushw %cx
    movw %si, %ds
    movw %si, %es
    xorl %eax, %eax
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %edx, %edx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp
    cld
    lretw

    .globl PartExit
PartExit:
    cli
    movw %cs:SavedShellSs, %ss
    movl %cs:SavedShellSp, %esp
    movl %cs:SavedShellBp, %ebp
    sti
    cld
    movw %cs:__quib_dgroup, %ax
    movw %ax, %ds
    popw %gs
    popw %fs
    popw %es
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

SavedShellSs:
    .word 0
SavedShellSp:
    .long 0
SavedShellBp:
    .long 0
