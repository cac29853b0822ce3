// The mixer's inner loop for the DOS build; see mix_voice.h. Eleven instructions per output
// byte: the wrap test, the read, the signed multiply, the remainder and the add with its
// carry into the ring, the fixed-point step, the output index and the count.
//
// void MixVoiceLoop(MixVoice* voice /* AX */, uint16_t count /* DX */, uint16_t out /* CX */)
// In the loop: SI position, BX end, BP stepInt, DL positionFrac, DH stepFrac, CL volume,
// CH running remainder, DI output offset (GS = the ring), high word of ECX = bytes left - 1.
    .code16
    .section .text.MixVoiceLoop,"ax",@progbits
    .globl MixVoiceLoop
MixVoiceLoop:
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movw %ax, %bx
    movw %bx, mixVoice
    movw %cx, %di
    movw 0(%bx), %ax            // sampleSegment
    movw %ax, %fs
    movw 4(%bx), %ax            // loopStart
    movw %ax, mixLoopStart
    movw 6(%bx), %ax            // loopEnd
    movw %ax, mixLoopEnd
    movw 8(%bx), %bp            // stepInt
    movw 2(%bx), %si            // position
    decw %dx
    movzwl %dx, %ecx
    shll $16, %ecx
    movb 13(%bx), %cl           // volume; CH = remainder 0
    movb 12(%bx), %dl           // positionFrac
    movb 14(%bx), %dh           // stepFrac
    movw 10(%bx), %bx           // end
1:  cmpw %bx, %si
    jae 3f
2:  movb %fs:(%si), %al
    imulb %cl
    addb %al, %ch
    adcb %ah, %gs:(%di)
    addb %dh, %dl
    adcw %bp, %si
    incw %di
    subl $0x10000, %ecx
    jnc 1b
4:  movw mixVoice, %di
    movw %si, 2(%di)
    movb %dl, 12(%di)
    movw %bx, 10(%di)
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    retl
    // position reached end: wrap to the loop (the overshoot dropped, the fraction kept)
    // or stop for the rest of the piece
3:  cmpw $0, mixLoopEnd
    je 4b
    movw mixLoopStart, %si
    movw mixLoopEnd, %bx
    jmp 2b

    .section .bss.MixVoiceLoop,"aw",@nobits
    .balign 2
mixVoice:
    .skip 2
mixLoopStart:
    .skip 2
mixLoopEnd:
    .skip 2
