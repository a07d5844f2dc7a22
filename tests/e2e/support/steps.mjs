// The steps of one flow, run in order as subtests of the flow's test: each is reported under its own
// name, and once a step has failed the later ones (which build on what it should have left behind) are
// skipped rather than run against a broken table.
export function flowSteps(t) {
  let failed = null;
  return (name, body) =>
    t.test(name, async (s) => {
      if (failed) {
        s.skip(`the step "${failed}" failed`);
        return;
      }
      try {
        await body(s);
      } catch (error) {
        failed = name;
        throw error;
      }
    });
}
