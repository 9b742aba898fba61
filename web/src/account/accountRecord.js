// The account record as the page keeps it: { uid, token, nickName }, all texts.

export function defaultNickName(uid) {
  return `用户${uid}`;
}

export function hasNickName(nickName) {
  return typeof nickName === 'string' && nickName !== '';
}

// Every command answer passes through here, so an account made by the page
// always has a nickName to show.
export function normalizeAccount(answer) {
  return {
    uid: answer.uid,
    token: answer.token,
    nickName: hasNickName(answer.nickName) ? answer.nickName : defaultNickName(answer.uid),
  };
}

// A refreshed record keeps the nickName the page already shows.
export function keepNickName(refreshed, previous) {
  return hasNickName(previous.nickName) ? { ...refreshed, nickName: previous.nickName } : refreshed;
}

// What the chip and the avatar show; a stored record is used as stored and
// may lack a nickName text.
export function displayName(account) {
  return typeof account.nickName === 'string' ? account.nickName : defaultNickName(account.uid);
}
