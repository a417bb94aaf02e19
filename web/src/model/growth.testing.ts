// For tests: whether a function's cost grows linearly with its input, measured
// in one run, so the speed of the machine cancels out. The small size is run
// as many times as it fits into the large one, which keeps both measurements
// about as long: a linear function gives a ratio near 1, a quadratic one near
// large / small. Every call gets an input of its own (`variant` tells them
// apart), so no cache the engine keeps for a repeated input makes the small
// runs look cheaper. Cost is the processor time of this process rather than
// the wall clock, which on a busy machine counts the time other processes ran;
// the cheapest of several interleaved rounds is kept.
export function growthRatio<T>(
  run: (input: T) => unknown,
  input: (size: number, variant: number) => T,
  small: number,
  large: number,
  rounds = 5,
): number {
  const repeats = Math.round(large / small);
  let cheapestSmall = Infinity;
  let cheapestLarge = Infinity;
  for (let round = 0; round < rounds; round += 1) {
    const smallInputs = Array.from({ length: repeats }, (_, i) => input(small, round * repeats + i));
    const largeInput = input(large, round);
    cheapestSmall = Math.min(cheapestSmall, processorTime(() => smallInputs.forEach(run)));
    cheapestLarge = Math.min(cheapestLarge, processorTime(() => run(largeInput)));
  }
  return cheapestLarge / Math.max(cheapestSmall, 1);
}

/** Microseconds of processor time, user and system, that the work takes. */
function processorTime(work: () => void): number {
  const before = process.cpuUsage();
  work();
  const spent = process.cpuUsage(before);
  return spent.user + spent.system;
}
