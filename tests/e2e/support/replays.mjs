// The replay steps every match test ends with: keep the match just played, reload, open the recording
// on the replay page, walk to its last frame and back, and check on every frame that the opponent's
// hand shows no card.
import assert from 'node:assert/strict';

// `hiddenNames` are card names that sat in the opponent's hand during the match: none may appear in the
// opponent hand region of any frame. `opponentHand` finds that region on the table the replay shows.
export async function saveAndReviewReplay(page, { hiddenNames = [], opponentHand }) {
  const save = page.getByRole('button', { name: '保存回放' });
  await save.waitFor();
  assert.equal(await save.isEnabled(), true, '保存回放 is enabled once the match can be kept');
  await save.click();
  await page.getByText('已保存本机当前视角回放。').first().waitFor();

  await page.reload();
  await page.getByRole('button', { name: '对局回放' }).first().click();
  const open = page.getByRole('button', { name: /^查看回放 / }).first();
  await open.click();
  const counter = page.getByText(/^第 \d+ \/ \d+ 帧$/).first();
  await counter.waitFor();
  const total = Number((await counter.innerText()).match(/\/ (\d+) 帧/)[1]);
  assert.ok(total >= 2, `a whole match keeps more than one frame (${total})`);

  const checkFrame = async (index) => {
    if (!opponentHand) return;
    const region = opponentHand(page);
    if ((await region.count()) === 0) return;
    const text = await region.first().innerText();
    for (const name of hiddenNames) {
      assert.ok(!text.includes(name), `frame ${index}: the opponent's hand shows ${name}`);
    }
  };

  // Every frame forwards, then back to the first, through the page's own buttons.
  await checkFrame(1);
  for (let index = 2; index <= total; index++) {
    await page.getByRole('button', { name: '下一帧' }).click();
    await page.getByText(`第 ${index} / ${total} 帧`).first().waitFor();
    await checkFrame(index);
  }
  assert.equal(await page.getByRole('button', { name: '下一帧' }).isDisabled(), true);
  const slider = page.getByRole('slider', { name: '画面范围' });
  await slider.fill('0');
  await page.getByText(`第 1 / ${total} 帧`).first().waitFor();
  assert.equal(await page.getByRole('button', { name: '上一帧' }).isDisabled(), true);
  return { total };
}
