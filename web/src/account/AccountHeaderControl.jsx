import { displayName } from './accountRecord.js';

export default function AccountHeaderControl({ account, onOpen }) {
  if (!account) {
    return (
      <button type="button" className="btn primary" onClick={onOpen}>
        登录
      </button>
    );
  }
  return (
    <button type="button" className="user-chip" title="查看账号信息" onClick={onOpen}>
      <span className="user-chip-name">{displayName(account)}</span>
    </button>
  );
}
