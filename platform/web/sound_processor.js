// The page's sound processor: on Web Audio's own rendering thread it takes the stream's bytes
// straight out of the looping buffer in the program's memory (a SharedArrayBuffer) and turns
// them into samples, as the desktop's audio callback copies them out. It runs no program code
// and never waits, so a busy page cannot starve it; the program's streaming thread, a worker,
// keeps mixing into the buffer behind it.
//
// The program shares one block of 32-bit words with it (platform/web/audio_stream.cpp, whose
// layout this mirrors). The processor enters through the gate word only while the stream
// is open, and the program closes the gate, waiting the few microseconds of one block at most,
// before it frees the buffer.

const GATE = 0;           // 0 closed, 1 open, 2 the processor is inside
const BYTES = 1;          // the buffer's address in memory
const BUFFER_BYTES = 2;   // its length, a whole number of parts and frames
const PART_SIZE = 3;      // bytes between the streaming thread's wake-ups
const CHANNELS = 4;       // 1 or 2
const BITS = 5;           // 8 (unsigned) or 16 (signed, little-endian)
const PLAY_POSITION = 6;  // the address of the offset played next
const WAKEUPS = 7;        // the address of the wake-up count
const FILLED = 8;         // the address of the offset up to which the thread has refilled
const UNDERRUNS = 9;      // blocks that reached bytes the thread had not refilled in time
const RECORDING = 10;     // the address of the recording (the page's ?record=), or 0
const RECORDING_CAPACITY = 11;
const RECORDED = 12;      // bytes recorded so far
const PLAYED = 13;        // blocks played out of the ring (the show's clock waits for the first)

const CLOSED = 0, OPEN = 1, INSIDE = 2;

class EmberboxSoundProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const memory = options.processorOptions.memory;
    this.words = new Int32Array(memory);
    this.halves = new Int16Array(memory);
    this.bytes = new Uint8Array(memory);
    this.shared = options.processorOptions.shared >> 2;
    this.ended = false;
    this.filledSeen = -1;  // the refill position last seen; -1 before the first block
    this.fresh = 0;        // bytes ahead of the play position refilled since they last played
    this.port.onmessage = () => { this.ended = true; };
  }

  word(index) {
    return Atomics.load(this.words, this.shared + index);
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    if (this.ended) return false;
    const gate = this.shared + GATE;
    if (Atomics.compareExchange(this.words, gate, OPEN, INSIDE) !== OPEN) {
      left.fill(0);
      right.fill(0);
      return true;
    }
    this.play(left, right);
    Atomics.add(this.words, this.shared + PLAYED, 1);
    Atomics.store(this.words, gate, OPEN);
    return true;
  }

  play(left, right) {
    const base = this.word(BYTES), bufferBytes = this.word(BUFFER_BYTES);
    const channels = this.word(CHANNELS), bits = this.word(BITS);
    const frameBytes = channels * bits / 8, frames = left.length, count = frames * frameBytes;
    const positionAt = this.word(PLAY_POSITION) >> 2;
    const start = Atomics.load(this.words, positionAt);
    this.countUnderrun(start, count, bufferBytes);

    let position = start;
    const second = (channels - 1) * bits / 8;
    for (let i = 0; i < frames; i++) {
      const at = base + position;
      if (bits === 16) {
        left[i] = this.halves[at >> 1] / 32768;
        right[i] = this.halves[(at + second) >> 1] / 32768;
      } else {
        left[i] = (this.bytes[at] - 128) / 128;
        right[i] = (this.bytes[at + second] - 128) / 128;
      }
      position += frameBytes;
      if (position === bufferBytes) position = 0;
    }
    this.record(base, start, count, bufferBytes);

    // The streaming thread refills what was played only after it has seen the new position.
    Atomics.store(this.words, positionAt, position);
    const part = this.word(PART_SIZE);
    if (Math.floor((start + count) / part) !== Math.floor(start / part)) {
      const wakeupsAt = this.word(WAKEUPS) >> 2;
      Atomics.add(this.words, wakeupsAt, 1);
      Atomics.notify(this.words, wakeupsAt);
    }
  }

  // Each refill moves the refill position on; the bytes from the play position up to it, one
  // buffer length round, are fresh. A block that reaches past them plays stale bytes.
  countUnderrun(start, count, bufferBytes) {
    const filled = Atomics.load(this.words, this.word(FILLED) >> 2);
    if (this.filledSeen < 0) {
      this.fresh = bufferBytes;  // the whole buffer was filled before it first played
    } else if (filled !== this.filledSeen) {
      this.fresh = ((filled - start) % bufferBytes + bufferBytes) % bufferBytes || bufferBytes;
    }
    this.filledSeen = filled;
    if (this.fresh < count) {
      Atomics.add(this.words, this.shared + UNDERRUNS, 1);
      this.fresh = 0;
    } else {
      this.fresh -= count;
    }
  }

  record(base, start, count, bufferBytes) {
    const recording = this.word(RECORDING);
    if (!recording) return;
    const recorded = this.word(RECORDED);
    let room = Math.min(count, this.word(RECORDING_CAPACITY) - recorded);
    if (room <= 0) return;
    const first = Math.min(room, bufferBytes - start);
    this.bytes.copyWithin(recording + recorded, base + start, base + start + first);
    this.bytes.copyWithin(recording + recorded + first, base, base + room - first);
    Atomics.store(this.words, this.shared + RECORDED, recorded + room);
  }
}

registerProcessor('emberbox-sound', EmberboxSoundProcessor);
