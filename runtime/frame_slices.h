// The machinery every frame function that cuts its frame at line 225 shares:
// the main code as a cooperative task (where it resumes, whether it waits
// in WAI), the interrupt frame pushed before a handler runs, the slice loop
// that runs the main code on the interpreter up to the frame's deadline and
// delivers IRQs between slices, the idle step of a halted CPU and the
// console's finish of the frame.
//
// A frame function owns its task and says how an interrupt enters the main
// code (a `FrameInterruptEntry`); everything else here is the same for the
// game's own frame function and the beam frame driver.
//
// Main thread only.
#pragma once

#include <stdint.h>

// The interrupted main code of one frame function.
struct FrameTask {
    uint32_t resume_pc; // 24-bit; 0 = not started (the next frame starts at the reset vector)
    bool wai_halted;    // the main code executed WAI and waits for an interrupt
};

// Delivers one interrupt at the native vector (its address in bank 0).
typedef void FrameInterruptEntry(FrameTask *task, uint16_t vector, uint64_t deadline);

enum {
    kFrameResetVector = 0xFFFC,
    kFrameNmiVector = 0xFFEA, // native
    kFrameIrqVector = 0xFFEE, // native
};

// The 16-bit vector at `address` of bank 0 through the console's bus.
uint16_t frame_read_vector(uint16_t address);

// Pushes the interrupt frame of the main code stopped at `resume_pc`: the
// resume bank, the resume address high and low bytes and P (from the CPU
// record's flag bytes), each through cpu_write8 in bank 0 with S falling
// after every byte. The bank is pushed in emulation mode too, where S stays
// in page 1: the interpreter's RTI pulls all four bytes in both modes.
// Returns the P pushed.
uint8_t frame_push_interrupt_frame(uint32_t resume_pc);
// P with I set and D clear, as a 65816 enters a handler; the flag bytes
// follow (m and x unchanged).
void frame_enter_handler_status(uint8_t pushed_status);

// Runs the handler at the native vector as an interrupt run (it ends at the
// handler's RTI) under `deadline` (0: none); a resume PC the run leaves goes
// to the task. The caller has pushed the interrupt frame.
void frame_run_handler(FrameTask *task, uint16_t vector, uint64_t deadline);

// One slice of the bridge's slice protocol entered at `entry`: the resume PC
// and the WAI flag it leaves go to the task.
void frame_run_slice(FrameTask *task, uint32_t entry, uint64_t deadline);

// One frame cut at line 225 (start of vertical blank), in this order: the
// frame's start (first frame at the reset vector with no NMI; later frames
// after the PPU's vertical-blank work with the NMI handler when NMI is
// enabled), the main code's slices with IRQ delivery and the idle step, and
// the console's finish of the frame up to the deadline.
void frame_run_to_vblank(FrameTask *task, FrameInterruptEntry *enter);

// Draw steps: a $420C value the raster replay met starts HDMA on its
// channels.
void frame_start_hdma_met_by_replay(void);
