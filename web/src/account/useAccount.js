// The account panel's state and actions. App calls this once at its top, so
// the state is App's; it renders headerControl, modal and the status line.
import { createElement, useCallback, useEffect, useRef, useState } from 'react';
import AccountHeaderControl from './AccountHeaderControl.jsx';
import AccountModal from './AccountModal.jsx';
import { fetchUserInfo, loginWithMail, startWechatLogin } from './accountCommands.js';
import { keepNickName } from './accountRecord.js';
import { restoreStoredAccount, saveAccount } from './accountStorage.js';
import { trimWhiteSpace } from './whiteSpace.js';
import * as texts from './statusTexts.js';

export function useAccount() {
  const [account, setAccount] = useState(null);
  const [accountModalOpen, setAccountModalOpen] = useState(false);
  const [mailInput, setMailInput] = useState('');
  const [passwordInput, setPasswordInput] = useState('');
  const [accountBusy, setAccountBusy] = useState(false);
  const [statusText, setStatusText] = useState('');
  // Guards against a second start within one tick, before the disabled
  // buttons have rendered.
  const busyRef = useRef(false);

  useEffect(() => {
    const restored = restoreStoredAccount(window.localStorage);
    if (!restored) return;
    setAccount(restored);
    // The quiet refresh: its answer is dropped once the user has signed out
    // or the account has been replaced meanwhile.
    fetchUserInfo(restored.uid, restored.token).then(
      (answer) => setAccount((current) => (current === restored ? keepNickName(answer, restored) : current)),
      () => {},
    );
  }, []);

  // Skips the first render: the restore above owns the key until then.
  const savedOnce = useRef(false);
  useEffect(() => {
    if (!savedOnce.current) {
      savedOnce.current = true;
      return;
    }
    saveAccount(window.localStorage, account);
  }, [account]);

  const runAction = useCallback(async (action, onSuccess, onFailure) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setAccountBusy(true);
    setStatusText('');
    try {
      let answer;
      try {
        answer = await action();
      } catch (error) {
        setStatusText(onFailure(error));
        return;
      }
      onSuccess(answer);
    } finally {
      busyRef.current = false;
      setAccountBusy(false);
    }
  }, []);

  const handleMailLogin = () =>
    runAction(
      () => loginWithMail(trimWhiteSpace(mailInput), passwordInput),
      (answer) => {
        setAccount(answer);
        setAccountModalOpen(false);
        setPasswordInput('');
        setStatusText(texts.mailLoginSucceeded(answer));
      },
      texts.mailLoginFailed,
    );

  const handleWechatLogin = () =>
    runAction(
      startWechatLogin,
      (answer) => {
        setAccount(answer);
        setAccountModalOpen(false);
        setStatusText(texts.wechatLoginSucceeded(answer));
      },
      texts.wechatLoginFailed,
    );

  const handleSync = () => {
    if (!account) return;
    const pressedWith = account;
    return runAction(
      () => fetchUserInfo(pressedWith.uid, pressedWith.token),
      (answer) => {
        setAccount(keepNickName(answer, pressedWith));
        setStatusText(texts.SYNC_DONE_TEXT);
      },
      texts.syncFailed,
    );
  };

  const handleSignOut = () => {
    setAccount(null);
    setStatusText(texts.SIGNED_OUT_TEXT);
  };

  const openModal = () => setAccountModalOpen(true);
  const closeModal = () => setAccountModalOpen(false);

  const headerControl = createElement(AccountHeaderControl, { account, onOpen: openModal });
  const modal = accountModalOpen
    ? createElement(AccountModal, {
        account,
        busy: accountBusy,
        mailInput,
        passwordInput,
        onMailInput: setMailInput,
        onPasswordInput: setPasswordInput,
        onClose: closeModal,
        onMailLogin: handleMailLogin,
        onWechatLogin: handleWechatLogin,
        onSync: handleSync,
        onSignOut: handleSignOut,
      })
    : null;

  return { headerControl, modal, statusText };
}
