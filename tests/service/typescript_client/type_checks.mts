// The type-level checks both clients (client.mts, client_v2.mts) make of the types generated
// for them: each holds only when it compiles.

export type IsAny<T> = 0 extends 1 & T ? true : false;
// Compiles only for true.
export type Holds<T extends true> = T;

// The number of members of a union.
type UnionToIntersection<U> = (U extends unknown ? (u: U) => void : never) extends (
  i: infer I,
) => void
  ? I
  : never;
type LastOf<U> = UnionToIntersection<U extends unknown ? () => U : never> extends () => infer R
  ? R
  : never;
export type CountOf<U, N extends unknown[] = []> = [U] extends [never]
  ? N["length"]
  : CountOf<Exclude<U, LastOf<U>>, [...N, unknown]>;
