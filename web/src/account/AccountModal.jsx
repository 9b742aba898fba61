import DialogModal from '../components/DialogModal.jsx';
import { displayName } from './accountRecord.js';
import { trimWhiteSpace } from './whiteSpace.js';

function Field({ type, placeholder, value, onValue }) {
  return (
    <input
      className="input"
      type={type}
      placeholder={placeholder}
      value={value}
      onChange={(event) => onValue(event.target.value)}
    />
  );
}

// Not a form: Enter in the fields does nothing.
function LoginForm({ mailInput, passwordInput, onMailInput, onPasswordInput }) {
  return (
    <div className="account-form">
      <Field type="text" placeholder="邮箱" value={mailInput} onValue={onMailInput} />
      <Field type="password" placeholder="密码" value={passwordInput} onValue={onPasswordInput} />
    </div>
  );
}

function LoginButtons({ busy, mailInput, passwordInput, onClose, onWechatLogin, onMailLogin }) {
  const mailDisabled = busy || trimWhiteSpace(mailInput) === '' || passwordInput === '';
  return (
    <>
      <button type="button" className="btn" onClick={onClose}>
        取消
      </button>
      <button type="button" className="btn" disabled={busy} onClick={onWechatLogin}>
        {busy ? '微信登录中…' : '微信登录'}
      </button>
      <button type="button" className="btn primary" disabled={mailDisabled} onClick={onMailLogin}>
        {busy ? '登录中…' : '邮箱登录'}
      </button>
    </>
  );
}

function AccountCard({ account }) {
  const name = displayName(account);
  return (
    <div className="account-card">
      <div className="account-greet">
        <div className="account-avatar">{name.charAt(0)}</div>
        <div className="account-name">{name}</div>
      </div>
    </div>
  );
}

function AccountButtons({ busy, onSignOut, onSync, onClose }) {
  return (
    <>
      <button type="button" className="btn-danger-text" disabled={busy} onClick={onSignOut}>
        退出登录
      </button>
      <div className="footer-spacer" />
      <button type="button" className="btn" disabled={busy} onClick={onSync}>
        {busy ? '同步中…' : '同步账号'}
      </button>
      <button type="button" className="btn primary" onClick={onClose}>
        完成
      </button>
    </>
  );
}

export default function AccountModal(props) {
  const { account, busy, onClose } = props;
  if (account) {
    return (
      <DialogModal title="我的账号" onOverlayClick={onClose} footer={<AccountButtons {...props} busy={busy} />}>
        <AccountCard account={account} />
      </DialogModal>
    );
  }
  return (
    <DialogModal title="登录" onOverlayClick={onClose} footer={<LoginButtons {...props} busy={busy} />}>
      <LoginForm {...props} />
    </DialogModal>
  );
}
